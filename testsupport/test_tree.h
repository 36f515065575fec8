// A scratch host directory for the DOS services' tests: made fresh for each
// test, mapped as drive D: (the only drive mapped), the process's current
// directory while it lasts.
#pragma once

#include <string>

#include "testsupport/scratch_dir.h"

namespace testing_tree {

class Tree {
 public:
  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const std::string& root() const { return dir_.path(); }
  std::string host(const std::string& rel) const { return dir_ / rel; }
  // Makes the directories of rel, then the file with the given contents.
  void file(const std::string& rel, const std::string& contents = "") const;
  void dir(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  std::string contents(const std::string& rel) const;
  // Sets the file's modification time (local time).
  void touch(const std::string& rel, int year, int month, int day, int hour, int min,
             int sec) const;
  void chdir(const std::string& rel) const;

 private:
  test_support::ScratchDir dir_;
};

}  // namespace testing_tree
