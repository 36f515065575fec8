// Diagnostics for the sysop on standard error, one line each, naming the
// host path and the system's reason. Standard output keeps the console.
#pragma once

#include <cstdint>
#include <string>

namespace tallydex {

// Prints "tallydex: " + the formatted text + a line break on standard error.
void diag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The host path a DOS path names, for messages; when it names none, the DOS
// path with why ("drive D: is not mapped: set DOSDRIVE_D").
std::string host_name(const char* dos_path);

// When the path carries a drive letter that no DOSDRIVE_ variable maps:
// "drive D: is not mapped: set DOSDRIVE_D". Empty otherwise.
std::string unmapped_drive(const char* dos_path);

// The first component of a DOS path that holds a character DOS refuses in
// names (the file services refuse it too); empty when none does.
std::string invalid_dos_component(const char* dos_path);

// Why the file a DOS path names cannot be opened, after an open failed:
// "HOST: reason", with the drive that is not mapped, or the component that
// is no valid DOS name where the host has it.
std::string why_unopened(const char* dos_path);

}  // namespace tallydex
