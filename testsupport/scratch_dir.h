// A fresh host directory tree for one test, removed with everything in it
// when the object goes. It can stand in as a DOS drive and as the current
// directory; both are put back as they were when the object goes. Files
// inside it are named by their path relative to it ("KV/FILES.BBS").
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class ScratchDir {
 public:
  // Made under $TMPDIR (or /tmp); prefix starts the directory's name.
  explicit ScratchDir(const std::string& prefix = "test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The tree as the test's whole DOS machine: drive `letter`, the only drive
  // mapped, and the current directory. The DOS layer starts afresh now and
  // again when the tree goes, so no handle one test leaves open reaches the
  // next.
  static ScratchDir dos_drive(char letter, const std::string& prefix = "dostest");

  // The real path: a program reports its current directory through it.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Makes the missing directories of rel, then the file with these bytes.
  void file(const std::string& rel, const std::string& bytes = "") const;
  // Makes the directory rel and any missing parents.
  void dir(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  // The file's bytes; throws when it cannot be read.
  std::string contents(const std::string& rel) const;
  void remove(const std::string& rel) const;
  // Sets the modification time, given in local time; noon unless said, so
  // that the day stays the day whatever the time zone does.
  void touch(const std::string& rel, int year, int month, int day, int hour = 12, int min = 0,
             int sec = 0) const;

  // rel as a DOS path: on the drive the tree is mapped as (D:\KV\X.CTL), or,
  // when it is none, the host path with backslashes, which DOS resolves from
  // the host's root while no mapped drive holds the current directory.
  std::string dos_path(const std::string& rel = "") const;

  // Maps the tree as DOS drive `letter` (DOSDRIVE_<letter>).
  void map_drive(char letter);
  // Makes path()/rel (the tree itself when rel is empty) the current
  // directory.
  void enter(const std::string& rel = "");

 private:
  ScratchDir(const std::string& prefix, char only_drive);
  // Sets (or, with no value, removes) an environment variable until the
  // tree goes.
  void set_env(const std::string& name, const std::optional<std::string>& value);

  std::string path_;
  char drive_ = 0;
  bool owns_dos_layer_ = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  bool entered_ = false;
  std::string old_cwd_;
};

}  // namespace test_support
