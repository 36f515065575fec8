/*
 * Gives a DOS test its drive D: by wrapping a ScratchDir: the constructor clears the drive
 * variables, maps and enters the directory, then resets the DOS layer. The file methods turn a
 * relative path into a host path under the root and pass it to the host file helpers.
 */
#include "testsupport/test_tree.h"

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/dos/dos.h"
#include "testsupport/host_files.h"

namespace testing_tree {

Tree::Tree() : dir_("dostest") {
  // All 26 letters are cleared before D is mapped; done afterwards, this would remove the new
  // mapping as well.
  for (char d = 'A'; d <= 'Z'; d++) unsetenv((std::string("DOSDRIVE_") + d).c_str());
  dir_.map_drive('D');
  dir_.enter();
  dos::reset_for_tests();
}

// The scratch directory then puts the current directory and drive D: back.
Tree::~Tree() { dos::reset_for_tests(); }

void Tree::dir(const std::string& rel) const { test_support::make_dirs(host(rel)); }

void Tree::file(const std::string& rel, const std::string& contents) const {
  // "KV/FILES.BBS" first makes "KV"; a name without a slash goes straight into the root.
  size_t cut = rel.rfind('/');
  if (cut != std::string::npos) dir(rel.substr(0, cut));
  test_support::write_file(host(rel), contents);
}

bool Tree::exists(const std::string& rel) const { return test_support::file_exists(host(rel)); }

std::string Tree::contents(const std::string& rel) const { return test_support::read_file(host(rel)); }

void Tree::touch(const std::string& rel, int year, int month, int day, int hour, int min,
                 int sec) const {
  test_support::set_mtime(host(rel), year, month, day, hour, min, sec);
}

// Host paths start from the tree's root, so the other methods work the same after this call.
void Tree::chdir(const std::string& rel) const {
  if (::chdir(host(rel).c_str()) != 0) throw std::runtime_error("chdir " + rel);
}

}  // namespace testing_tree
