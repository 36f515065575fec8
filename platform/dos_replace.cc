// Second names and replacing renames, for programs that swap a file in
// without a moment in which its name is missing.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos.h"

namespace dos {

namespace {

// Several host errors share one DOS code: EXDEV, from two names on different file systems, becomes
// access denied, and an error not listed becomes a general failure.
uint16_t from_errno(int e) {
  switch (e) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EEXIST:
      return kErrFileExists;
    case EMFILE:
    case ENFILE:
      return kErrTooManyOpenFiles;
    case ENOSPC:
      return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case EXDEV:
    case EISDIR:
    case EBUSY:
      return kErrAccessDenied;
    default:
      return kErrGeneralFailure;
  }
}

constexpr size_t kHostPathMax = 4096;

}  // namespace

// Returns 0 or the DOS error code itself, not -1. An existing new_path is left alone and gives
// kErrFileExists.
int link(const char* existing, const char* new_path) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  int rc = resolve(existing, from, sizeof from);
  if (rc != 0) return rc;
  rc = resolve(new_path, to, sizeof to);
  if (rc != 0) return rc;
  return ::link(from, to) == 0 ? 0 : from_errno(errno);
}

// Unlike link(), this takes over an existing target: rename() swaps it in one step, so the name
// refers to either the old file or the new one throughout.
int replace(const char* from, const char* to) {
  char host_from[kHostPathMax];
  char host_to[kHostPathMax];
  int rc = resolve(from, host_from, sizeof host_from);
  if (rc != 0) return rc;
  rc = resolve(to, host_to, sizeof host_to);
  if (rc != 0) return rc;
  return std::rename(host_from, host_to) == 0 ? 0 : from_errno(errno);
}

}  // namespace dos
