#include "torvell/explain.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/dos/dos.h"

namespace torvell {

namespace {

// "DOSDRIVE_D" for a path with a drive letter; empty without one.
std::string drive_variable(const char* dos_path) {
  if (!std::isalpha(static_cast<unsigned char>(dos_path[0])) || dos_path[1] != ':') return "";
  return std::string("DOSDRIVE_") + ascii_upper(dos_path[0]);
}

bool unmapped(const std::string& variable) {
  if (variable.empty()) return false;
  const char* root = dos::get_env(variable.c_str());
  return root == nullptr || root[0] == '\0';
}

}  // namespace

void note(const char* format, ...) {
  // Whatever the screen has been given goes out first, so that one
  // terminal shows the two streams in the order they were written.
  std::fflush(stdout);
  std::fputs("torvell: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string with_host_path(const char* dos_path) {
  const std::string variable = drive_variable(dos_path);
  if (unmapped(variable)) return dos_path;
  char host[4096];
  if (dos::resolve(dos_path, host, sizeof host) == 0)
    return std::string(dos_path) + " (" + host + ")";
  if (variable.empty()) return dos_path;
  // A directory on the way is missing: the drive's root with the rest as
  // written.
  std::string name = dos::get_env(variable.c_str());
  const char* rest = dos_path + 2;
  if (*rest != '\\' && *rest != '/') name += '/';
  for (; *rest != '\0'; ++rest) name += *rest == '\\' ? '/' : *rest;
  return std::string(dos_path) + " (" + name + ")";
}

std::string failure_cause(const char* dos_path, uint16_t code) {
  const std::string variable = drive_variable(dos_path);
  if (unmapped(variable))
    return "drive " + variable.substr(9) + ": is not mapped: set " + variable;
  switch (code) {
    case dos::kErrFileNotFound:
    case dos::kErrNoMoreFiles:
      return "no such file";
    case dos::kErrPathNotFound:
      return "no such directory";
    case dos::kErrAccessDenied:
      return "permission denied";
    case dos::kErrSharingViolation:
    case dos::kErrLockViolation:
      return "locked by another program";
    default:
      return dos::reason(code);
  }
}

}  // namespace torvell
