// Host file helpers for the tests: whole files in and out, byte for byte.
#pragma once

#include <string>

namespace test_support {

// The file's bytes; throws when it cannot be read.
std::string read_file(const std::string& path);
// Replaces the file with bytes; throws when it cannot be written.
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Whatever a descriptor (a pipe, a pseudo-terminal, a socket) has ready now,
// without waiting.
std::string read_available(int fd);
// Makes the directory and any missing parents.
void make_dirs(const std::string& path);
// Sets the file's modification (and access) time, given in local time.
void set_mtime(const std::string& path, int year, int month, int day, int hour = 0, int min = 0,
               int sec = 0);

}  // namespace test_support
