#include "tallydex/diag.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"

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

std::string UNMAPPED_DRIVE(const char* dos_path) {
  if (!isalpha(static_cast<unsigned char>(dos_path[0])) || dos_path[1] != ':') return "";
  const char letter = static_cast<char>(toupper(static_cast<unsigned char>(dos_path[0])));
  char var[] = "DOSDRIVE_A";
  var[9] = letter;
  const char* root = dos::get_env(var);
  if (root != nullptr && root[0] != '\0') return "";
  char text[64];
  snprintf(text, sizeof text, "drive %c: is not mapped: set %s", letter, var);
  return text;
}

std::string HOST_NAME(const char* dos_path) {
  const std::string unmapped = UNMAPPED_DRIVE(dos_path);
  if (!unmapped.empty()) return std::string(dos_path) + " (" + unmapped + ")";
  char host[4096];
  if (dos::resolve(dos_path, host, sizeof host) == 0) return host;
  // A path that leads nowhere (a directory that does not exist): the
  // drive's host directory with the rest as written.
  if (dos_path[0] != '\0' && dos_path[1] == ':') {
    char var[] = "DOSDRIVE_A";
    var[9] = static_cast<char>(toupper(static_cast<unsigned char>(dos_path[0])));
    std::string name = dos::get_env(var);
    const char* rest = dos_path + 2;
    if (*rest != '\\' && *rest != '/') name += '/';
    for (; *rest != '\0'; ++rest) name += *rest == '\\' ? '/' : *rest;
    return name;
  }
  return dos_path;
}

