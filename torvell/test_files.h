// Temporary host trees for the tests: a drive D: with a BiModem directory
// and the host's current directory, on the virtual clock.
#pragma once

#include <string>

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Host path of the tree's root, which is drive D:.
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
  std::string old_cwd_;
};

std::string READ_HOST_FILE(const std::string& path);
void WRITE_HOST_FILE(const std::string& path, const std::string& bytes);
bool HOST_FILE_EXISTS(const std::string& path);
