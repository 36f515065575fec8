/*
 * Gives a test its own directory tree, used as drive D: through DOSDRIVE_D, and reads and writes
 * whole files as raw bytes. The working directory and the environment belong to the process, so
 * only one TempTree should be alive at a time.
 */
#include "torvell/test_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempTree::TempTree() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/torvell.XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  std::filesystem::create_directory(root_ + "/BIMODEM");
  std::filesystem::create_directory(root_ + "/HOST");
  old_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(root_ + "/HOST");
  setenv("DOSDRIVE_D", root_.c_str(), 1);
}

TempTree::~TempTree() {
  unsetenv("DOSDRIVE_D");
  std::error_code ec;
  // Leaves the tree before deleting it; the error_code overloads keep a failure from throwing out
  // of the destructor.
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(root_, ec);
}

std::string READ_HOST_FILE(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WRITE_HOST_FILE(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool HOST_FILE_EXISTS(const std::string& path) { return std::filesystem::exists(path); }
