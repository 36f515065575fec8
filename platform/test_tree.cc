/*
 * Builds a throwaway directory under TMPDIR or /tmp, maps it as drive D through the environment
 * and makes it the working directory. The other methods create, inspect and date files beneath
 * that root. Environment and working directory belong to the whole process, so two live trees
 * would disturb each other.
 */
#include "platform/test_tree.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/dos.h"

namespace testing_tree {
Tree::Tree() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/dostest.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp fills in the X's in place, so it needs a writable, null-terminated copy.
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
  char* real = realpath(buf.data(), nullptr);
  root_ = real;
  std::free(real);
  char cwd[4096];
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  for (char d = 'A'; d <= 'Z'; d++) unsetenv((std::string("DOSDRIVE_") + d).c_str());
  setenv("DOSDRIVE_D", root_.c_str(), 1);
  if (::chdir(root_.c_str()) != 0) throw std::runtime_error("chdir");
  dos::reset_for_tests();
}

Tree::~Tree() {
  dos::reset_for_tests();
  // Leaves the tree before it is deleted.
  if (::chdir(old_cwd_.c_str()) != 0) std::abort();
  unsetenv("DOSDRIVE_D");
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

// Creates each level in turn: "a/b" makes root/a, then root/a/b. Results are ignored, so existing
// levels do no harm.
void Tree::dir(const std::string& rel) const {
  std::string p = root_;
  std::stringstream ss(rel);
  std::string part;
  while (std::getline(ss, part, '/')) {
    p += "/" + part;
    mkdir(p.c_str(), 0777);
  }
}

void Tree::file(const std::string& rel, const std::string& contents) const {
  size_t cut = rel.rfind('/');
  if (cut != std::string::npos) dir(rel.substr(0, cut));
  std::ofstream(host(rel), std::ios::binary) << contents;
}

bool Tree::exists(const std::string& rel) const {
  struct stat st;
  return ::stat(host(rel).c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string; exists() tells the two apart.
std::string Tree::contents(const std::string& rel) const {
  std::ifstream in(host(rel), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Tree::touch(const std::string& rel, int year, int month, int day, int hour, int min,
                 int sec) const {
  struct tm tm = {};
  // Years count from 1900 and months from 0: March 1995 becomes 95 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  // Lets mktime work out daylight saving for that local time.
  tm.tm_isdst = -1;
  struct utimbuf ut;
  ut.actime = ut.modtime = mktime(&tm);
  utime(host(rel).c_str(), &ut);
}

void Tree::chdir(const std::string& rel) const {
  if (::chdir(host(rel).c_str()) != 0) throw std::runtime_error("chdir " + rel);
}

}  // namespace testing_tree
