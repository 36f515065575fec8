#include "torvell/sfopen.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/dos/dos.h"

namespace {

constexpr int OPEN_RETRIES = 10;

bool IS_ACCESS_REFUSAL(uint16_t code) {
  return code == dos::kErrAccessDenied || code == dos::kErrSharingViolation ||
         code == dos::kErrLockViolation;
}

}  // namespace

const char* DOS_ERROR_TEXT(uint16_t code) {
  switch (code) {
    case dos::kErrFileNotFound:
    case dos::kErrPathNotFound:
    case dos::kErrNoMoreFiles:
      return "No such file or directory";
    case dos::kErrTooManyOpenFiles:
      return "Too many open files";
    case dos::kErrAccessDenied:
    case dos::kErrSharingViolation:
    case dos::kErrLockViolation:
      return "Permission denied";
    case dos::kErrInvalidHandle:
      return "Bad file number";
    case dos::kErrInvalidFunction:
    case dos::kErrInvalidAccess:
      return "Invalid argument";
    case dos::kErrFileExists:
      return "File exists";
    case dos::kErrDiskFull:
      return "No space left on device";
    default:
      return "Unknown error";
  }
}

int O_MODE(int flags) {
  if (dos::version_major() >= 3) flags |= dos::kDenyNone;
  return flags;
}

void PRT_ERROR(const char* format, const char* text) {
  std::fprintf(stderr, "%s: %s\n", "\nTORVELL", DOS_ERROR_TEXT(dos::last_error()));
  std::printf(format, text);
  std::fflush(stdout);
  clk::sleep_s(2);
}

int SFOPEN(const char* path, int flags) {
  for (int retries = 0;; ++retries) {
    int handle = dos::open(path, static_cast<uint8_t>(O_MODE(flags)));
    if (handle != -1) return handle;
    if (!IS_ACCESS_REFUSAL(dos::last_error()) || retries >= OPEN_RETRIES) break;
    clk::sleep_s(1);
  }
  std::string text = std::string("Unable to open: ") + path;
  PRT_ERROR("SFOPEN: %s", text.c_str());
  return -1;
}
