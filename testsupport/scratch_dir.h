// A fresh host directory for one test, removed with everything in it when the
// object goes. It can stand in as a DOS drive and as the current directory;
// both are put back as they were when the object goes.
#pragma once

#include <string>

namespace test_support {

class ScratchDir {
 public:
  // Made under $TMPDIR (or /tmp); prefix starts the directory's name.
  explicit ScratchDir(const std::string& prefix = "test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The real path: a program reports its current directory through it.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Maps the directory as DOS drive `letter` (DOSDRIVE_<letter>).
  void map_drive(char letter);
  // Makes path()/rel (the directory itself when rel is empty) the current
  // directory.
  void enter(const std::string& rel = "");

 private:
  std::string path_;
  std::string drive_var_;
  bool had_drive_ = false;
  std::string old_drive_;
  bool entered_ = false;
  std::string old_cwd_;
};

}  // namespace test_support
