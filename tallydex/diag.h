// Diagnostics for the sysop on standard error, one line each, naming the
// host path and the system's reason. Standard output keeps the console.
#pragma once

#include <cstdint>
#include <string>

namespace tallydex {

// Prints "tallydex: " + the formatted text + a line break on standard error.
void DIAG(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The host path a DOS path names, for messages; when it names none, the DOS
// path with why ("drive D: is not mapped: set DOSDRIVE_D").
std::string HOST_NAME(const char* dos_path);

// When the path carries a drive letter that no DOSDRIVE_ variable maps:
// "drive D: is not mapped: set DOSDRIVE_D". Empty otherwise.
std::string UNMAPPED_DRIVE(const char* dos_path);

}  // namespace tallydex
