/*
 * Opens files through the DOS layer, waiting out refusals, and turns DOS error codes into
 * messages. SFOPEN loops on dos::open and leaves the final failure to report_open_failure, which
 * shares report_error with PRT_ERROR. Both reporters take the code from dos::last_error, so call
 * them straight after the failed operation.
 */
#include "torvell/sfopen.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "torvell/explain.h"

namespace torvell {

namespace {

// Counts retries after the first attempt: a file that stays locked is tried 11 times over 10
// seconds before the report.
constexpr int OPEN_RETRIES = 10;

}  // namespace

bool is_access_refusal(uint16_t code) {
  return code == dos::kErrAccessDenied || code == dos::kErrSharingViolation ||
         code == dos::kErrLockViolation;
}

const char* dos_error_text(uint16_t code) {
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

namespace {

// PRT_ERROR for the DOS error code given, with a line of our own after the
// first when there is one.
void report_error(const char* format, const char* text, uint16_t code,
                  const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", "\nTORVELL", dos_error_text(code));
  if (!detail.empty()) note("%s", detail.c_str());
  std::printf(format, text);
  // Flushed before the pause, or a buffered message could appear only after the 2 seconds meant
  // for reading it.
  std::fflush(stdout);
  clk::sleep_s(2);
}

}  // namespace

void PRT_ERROR(const char* format, const char* text) {
  report_error(format, text, dos::last_error(), "");
}

void report_open_failure(const char* path) {
  // Saved before the helpers below run, so the report does not depend on whether they change the
  // last error.
  const uint16_t code = dos::last_error();
  const std::string detail =
      "cannot open " + with_host_path(path) + ": " + failure_cause(path, code);
  std::string text = std::string("Unable to open: ") + path;
  report_error("SFOPEN: %s", text.c_str(), code, detail);
}

int SFOPEN(const char* path, int flags) {
  for (int retries = 0;; ++retries) {
    int handle = dos::open(path, static_cast<uint8_t>(O_MODE(flags)));
    if (handle != -1) return handle;
    // Only refusals are worth waiting for; a missing file, for example, is reported at once.
    if (!is_access_refusal(dos::last_error()) || retries >= OPEN_RETRIES) break;
    clk::sleep_s(1);
  }
  report_open_failure(path);
  return -1;
}

}  // namespace torvell
