/*
 * Fills a new directory tree with small numbered files, writes a listing into each directory and
 * names all the directories in one KVDIR.BBS. A single running number decides each file's name,
 * size and description, so equal arguments give an equal tree. The root must not exist beforehand,
 * and a failure returns -1 and leaves what was made so far in place.
 */
#include "bench/tallydex/gen_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

// A short write counts as a failure; close runs either way, so the descriptor is released.
bool put_file(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* const kWords[] = {"utility", "archive", "game",   "viewer", "editor",
                              "driver",  "font",    "update", "demo",   "toolkit"};

}  // namespace

int generate_tree(const std::string& root, long files, long per_directory) {
  if (::mkdir(root.c_str(), 0755) != 0 || ::mkdir((root + "/KV").c_str(), 0755) != 0 ||
      ::mkdir((root + "/FILES").c_str(), 0755) != 0)
    return -1;
  std::string kvdir = " Benchmark file areas\n";
  long number = 0;
  int dirs = 0;
  while (number < files) {
    ++dirs;
    char name[16];
    snprintf(name, sizeof name, "AREA%04d", dirs);
    const bool low = dirs % 2 == 0;
    const std::string host_dir = root + "/FILES/" + (low ? lower(name) : std::string(name));
    if (::mkdir(host_dir.c_str(), 0755) != 0) return -1;
    // Directory 1 gives "B D:\FILES\AREA0001". The path stays upper case even where the host
    // directory is lower case.
    kvdir += std::string(1, static_cast<char>('A' + dirs % 20)) + " D:\\FILES\\" + name + "\n";

    std::string listing;
    listing.reserve(static_cast<size_t>(per_directory) * 80);
    for (long i = 0; i < per_directory && number < files; ++i) {
      ++number;
      // As on a real board: one listed name in 200 is a file uploaded to an
      // earlier area too (a duplicate), and one in 200 is gone from the disk.
      const bool missing = number % 200 == 50;
      const long earlier = number - per_directory;  // the same place an area before
      // With 100 files per directory, number 200 is listed again as F0000100.ZIP. Earlier numbers
      // at 50 modulo 200 are ruled out because they have no file to repeat.
      const bool duplicate = number % 200 == 0 && earlier > 0 && earlier % 200 != 0 && earlier % 200 != 50;
      char file[32];
      snprintf(file, sizeof file, "F%07ld.ZIP", duplicate ? earlier : number);
      // Sizes run from 1 to 97 bytes, so no file is empty: number 200 gets 7 bytes, F0000100.ZIP
      // in the area before has 4.
      std::string content(static_cast<size_t>(number % 97) + 1, 'x');
      if (!missing && !put_file(host_dir + "/" + (low ? lower(file) : std::string(file)), content))
        return -1;
      char line[160];
      snprintf(line, sizeof line, "%-12s  Shareware %s, release %ld of the collection\n", file,
               kWords[number % 10], number);
      listing += line;
      if (number % 4 == 0) listing += "              | requires a hard disk and 640K\n";
    }
    if (!put_file(host_dir + "/" + (low ? "files.bbs" : "FILES.BBS"), listing)) return -1;
  }
  if (!put_file(root + "/KV/KVDIR.BBS", kvdir)) return -1;
  return dirs;
}
