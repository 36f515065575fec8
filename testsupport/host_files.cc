/*
 * Moves whole files between disk and strings in binary mode, and prepares directories and file
 * times for tests. Reading, writing and setting a time throw std::runtime_error on failure, while
 * make_dirs ignores what mkdir returns.
 */
#include "testsupport/host_files.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string read_available(int fd) {
  std::string got;
  char buffer[256];
  struct pollfd p = {fd, POLLIN, 0};
  // The zero timeout makes poll return at once. A closed pipe can still poll as readable, so a
  // read of 0 bytes must end the loop too.
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

// For "a/b" this makes "a", then "a/b"; starting at 1 skips the empty prefix of an absolute path.
void make_dirs(const std::string& path) {
  // Each prefix up to a '/' in turn; the ones that exist already are left.
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0777);
}

void set_mtime(const std::string& path, int year, int month, int day, int hour, int min, int sec) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  // Lets mktime work out whether daylight saving applies; a fixed 0 would put summer times an hour
  // off.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  const timespec times[2] = {{when, 0}, {when, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot set time of " + path);
}

}  // namespace test_support
