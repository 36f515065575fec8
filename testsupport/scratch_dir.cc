/*
 * Makes a uniquely named directory and undoes, in its destructor, what the object changed in the
 * process: environment variables, current directory and the tree itself. Each variable's former
 * value goes on a list before it is changed, and the first enter() notes the directory to return
 * to. The file helpers turn a relative path into a host path and hand it on.
 */
#include "testsupport/scratch_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/dos/dos.h"
#include "testsupport/host_files.h"

namespace test_support {

ScratchDir::ScratchDir(const std::string& prefix) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so it needs a writable buffer with its
  // own NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  // Symbolic links are resolved here so that path_ compares equal to what getcwd reports after
  // enter().
  char* real = realpath(buf.data(), nullptr);
  path_ = real != nullptr ? real : buf.data();
  free(real);
}

// Once the delegated constructor has finished, the destructor runs even if a later step here
// throws, so the variables already changed are still put back.
ScratchDir::ScratchDir(const std::string& prefix, char only_drive) : ScratchDir(prefix) {
  for (char d = 'A'; d <= 'Z'; d++) {
    if (d != only_drive) set_env(std::string("DOSDRIVE_") + d, std::nullopt);
  }
  map_drive(only_drive);
  enter();
  owns_dos_layer_ = true;
  dos::reset_for_tests();
}

ScratchDir ScratchDir::dos_drive(char letter, const std::string& prefix) {
  // The class cannot be copied; the returned object is built directly in the caller's variable.
  return ScratchDir(prefix, letter);
}

ScratchDir::~ScratchDir() {
  if (owns_dos_layer_) dos::reset_for_tests();
  // Leave the directory before removing it.
  if (entered_ && ::chdir(old_cwd_.c_str()) != 0) std::abort();
  // Newest first, so a variable set twice ends at its oldest value: saved as "a" then "b", it goes
  // to "b" and then "a".
  for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
  // With an error code, remove_all reports failure without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::set_env(const std::string& name, const std::optional<std::string>& value) {
  const char* old = getenv(name.c_str());
  // No value means the variable was unset, which differs from set but empty. The text is copied
  // before setenv can invalidate the pointer.
  saved_env_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

void ScratchDir::file(const std::string& rel, const std::string& bytes) const {
  const size_t cut = rel.rfind('/');
  if (cut != std::string::npos) dir(rel.substr(0, cut));
  write_file(*this / rel, bytes);
}

void ScratchDir::dir(const std::string& rel) const { make_dirs(*this / rel); }

bool ScratchDir::exists(const std::string& rel) const { return file_exists(*this / rel); }

std::string ScratchDir::contents(const std::string& rel) const { return read_file(*this / rel); }

void ScratchDir::remove(const std::string& rel) const { std::remove((*this / rel).c_str()); }

void ScratchDir::touch(const std::string& rel, int year, int month, int day, int hour, int min,
                       int sec) const {
  set_mtime(*this / rel, year, month, day, hour, min, sec);
}

std::string ScratchDir::dos_path(const std::string& rel) const {
  // An empty rel gives the root with its backslash, such as "D:\" for drive D.
  std::string p = drive_ != 0 ? std::string(1, drive_) + ":\\" + rel : path_ + "\\" + rel;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

void ScratchDir::map_drive(char letter) {
  if (drive_ != 0) throw std::logic_error("drive already mapped");
  drive_ = letter;
  set_env(std::string("DOSDRIVE_") + letter, path_);
}

void ScratchDir::enter(const std::string& rel) {
  // Later calls keep the first directory noted, so the destructor returns to where the test began.
  if (!entered_) {
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  }
  const std::string target = rel.empty() ? path_ : *this / rel;
  if (::chdir(target.c_str()) != 0) throw std::runtime_error("chdir " + target);
  entered_ = true;
}

}  // namespace test_support
