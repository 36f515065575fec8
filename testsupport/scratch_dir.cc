#include "testsupport/scratch_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace test_support {

ScratchDir::ScratchDir(const std::string& prefix) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  char* real = realpath(buf.data(), nullptr);
  path_ = real != nullptr ? real : buf.data();
  free(real);
}

ScratchDir::~ScratchDir() {
  // Leave the directory before removing it.
  if (entered_ && ::chdir(old_cwd_.c_str()) != 0) std::abort();
  if (!drive_var_.empty()) {
    if (had_drive_)
      setenv(drive_var_.c_str(), old_drive_.c_str(), 1);
    else
      unsetenv(drive_var_.c_str());
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::map_drive(char letter) {
  if (!drive_var_.empty()) throw std::logic_error("drive already mapped");
  drive_var_ = std::string("DOSDRIVE_") + letter;
  const char* old = getenv(drive_var_.c_str());
  had_drive_ = old != nullptr;
  if (had_drive_) old_drive_ = old;
  setenv(drive_var_.c_str(), path_.c_str(), 1);
}

void ScratchDir::enter(const std::string& rel) {
  if (!entered_) {
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  }
  const std::string target = rel.empty() ? path_ : *this / rel;
  if (::chdir(target.c_str()) != 0) throw std::runtime_error("chdir " + target);
  entered_ = true;
}

}  // namespace test_support
