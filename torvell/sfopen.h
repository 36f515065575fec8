// Opening BiModem's and the host's files, with retries while another
// program holds them, and the error report.
#pragma once

#include <cstdint>

namespace torvell {

// Access denied, sharing or lock violation: another program holds the
// file, which SFOPEN retries.
bool is_access_refusal(uint16_t code);
// The open mode with deny-none sharing added from DOS 3 on.
int O_MODE(int flags);
// Opens an existing file; on an access refusal retries up to 10 times a
// second apart. Returns the handle, or -1 after reporting the failure.
int SFOPEN(const char* path, int flags);
// Reports the last DOS failure on the error stream and format with text on
// standard output, then pauses 2 seconds so the operator can read it.
void PRT_ERROR(const char* format, const char* text);
// The C library's message for a DOS error code.
const char* dos_error_text(uint16_t code);

// SFOPEN's report of a failed open of path, from the last DOS failure:
// PRT_ERROR's lines and, on the error stream, one naming the DOS path, the
// host path and the cause.
void report_open_failure(const char* path);

}  // namespace torvell
