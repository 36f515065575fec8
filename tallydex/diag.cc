#include "tallydex/diag.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/dos/dos.h"

namespace tallydex {

void DIAG(const char* format, ...) {
  // The console may hold text not yet written; keep the two streams in the
  // order they happened when both go to one terminal.
  fflush(stdout);
  fputs("tallydex: ", stderr);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

namespace {

// The variable that maps the DOS path's drive letter ("DOSDRIVE_D"); empty
// when the path has no drive letter.
std::string drive_variable(const char* dos_path) {
  if (!isalpha(static_cast<unsigned char>(dos_path[0])) || dos_path[1] != ':') return "";
  return std::string("DOSDRIVE_") + ascii_upper(dos_path[0]);
}

}  // namespace

std::string UNMAPPED_DRIVE(const char* dos_path) {
  const std::string var = drive_variable(dos_path);
  if (var.empty()) return "";
  const char* root = dos::get_env(var.c_str());
  if (root != nullptr && root[0] != '\0') return "";
  return "drive " + var.substr(9) + ": is not mapped: set " + var;
}

std::string HOST_NAME(const char* dos_path) {
  const std::string unmapped = UNMAPPED_DRIVE(dos_path);
  if (!unmapped.empty()) return std::string(dos_path) + " (" + unmapped + ")";
  // A path that leads nowhere (a directory that does not exist): the host
  // directory that its longest existing head names, taken as the lookup
  // took it (D:KV from drive D:'s current directory), with the rest as
  // written.
  std::string head = dos_path;
  std::string rest;
  const size_t drive = head.size() >= 2 && head[1] == ':' ? 2 : 0;
  for (;;) {
    char host[4096];
    const std::string look = head.size() == drive ? head + "." : head;
    if (dos::resolve(look.c_str(), host, sizeof host) == 0) {
      std::string name = host;
      if (!rest.empty() && name.back() != '/') name += '/';
      return name + rest;
    }
    const size_t size = head.size();
    const size_t cut = head.find_last_of("\\/");
    std::string last;
    if (cut == std::string::npos || cut < drive) {
      last = head.substr(drive);
      head.resize(drive);
    } else {
      last = head.substr(cut + 1);
      head.resize(cut == drive ? cut + 1 : cut);
    }
    if (head.size() == size) return dos_path;
    if (!last.empty()) rest = rest.empty() ? last : last + "/" + rest;
  }
}

std::string INVALID_DOS_COMPONENT(const char* dos_path) {
  const char* p = dos_path;
  if (isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
  std::string component;
  bool bad = false;
  for (;; ++p) {
    if (*p != '\\' && *p != '/' && *p != '\0') {
      component += *p;
      bad = bad || static_cast<unsigned char>(*p) < 0x20 || strchr("\"*+,:;<=>?[]|", *p) != nullptr;
      continue;
    }
    if (bad) return component;
    component.clear();
    if (*p == '\0') return "";
  }
}

std::string WHY_UNOPENED(const char* dos_path) {
  const uint16_t e = dos::last_error();
  const std::string unmapped = UNMAPPED_DRIVE(dos_path);
  if (!unmapped.empty()) return std::string(dos_path) + " (" + unmapped + ")";
  const std::string host = HOST_NAME(dos_path);
  if (e == dos::kErrFileNotFound || e == dos::kErrPathNotFound) {
    const std::string bad = INVALID_DOS_COMPONENT(dos_path);
    if (!bad.empty()) return host + ": \"" + bad + "\" is not a valid DOS name";
  }
  return host + ": " + dos::reason(e);
}

}  // namespace tallydex
