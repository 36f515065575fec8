// Files the tool publishes (web pages, file lists): written to a temporary
// file beside the target and renamed over it, so that a reader (a web
// server, a caller downloading the list) sees the old file or the new one,
// never a part.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace catalogue {

// The new contents of the host file `path`, written as a stream through a
// buffer of its own into a hidden temporary file beside it, so that a page
// of any size is never held whole in memory. commit() puts it in place;
// without a commit the temporary file is removed and the old file stays.
class ReplacementFile : public std::streambuf {
 public:
  explicit ReplacementFile(std::string path);
  ~ReplacementFile() override;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file; false, with a message naming the target
  // and the system's reason, when it cannot.
  bool open(std::string* error);
  // Writes what is buffered, syncs the file and renames it over the target.
  // The new file gets the mode a newly created file gets (0666 less the
  // umask). False, with a message naming the file and the system's reason,
  // after any write of the stream or any of these steps failed; the old
  // file is then untouched and no temporary file is left.
  bool commit(std::string* error);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize n) override;

 private:
  bool drain();
  void discard();

  std::string path_;
  std::vector<char> temp_;  // the temporary file's name, NUL-terminated
  std::vector<char> buffer_;
  size_t used_ = 0;
  int fd_ = -1;
  int failed_ = 0;  // errno of the first failed write, 0 while none has
};

// Replaces the host file `path` with `content`, as ReplacementFile does.
bool replace_file(const std::string& path, const std::string& content, std::string* error);

}  // namespace catalogue
