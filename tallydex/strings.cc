/*
 * Edits zero-terminated text in place for the catalogue builder; each routine finds the length
 * itself, and PROCESS_PATHNAME builds on str_upper.
 */
#include "tallydex/strings.h"

#include <cstring>

#include "platform/ascii.h"

namespace tallydex {

void DELETE(char* text, int position, int count) {
  size_t len = strlen(text);
  if (len == 0 || position < 1) return;
  size_t start = static_cast<size_t>(position - 1);
  if (start >= len) return;
  size_t n = static_cast<size_t>(count < 0 ? 0 : count);
  if (n >= len - start) {
    text[start] = '\0';
    return;
  }
  // The + 1 moves the terminator too: deleting 2 at position 3 of "ABCDEF" gives start 2 and moves
  // three bytes, "EF" and its zero.
  memmove(text + start, text + start + n, len - start - n + 1);
}

void COPY_P(char* dest, const char* src, size_t size) {
  if (size == 0) return;
  const size_t n = strnlen(src, size - 1);
  memcpy(dest, src, n);
  dest[n] = '\0';
}

int POS(const char* pattern, const char* text) {
  const char* hit = strstr(text, pattern);
  return hit ? static_cast<int>(hit - text) : -1;
}

void SQUEEZE_BLANKS(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in)
    if (*in != ' ') *out++ = *in;
  *out = '\0';
}

void str_upper(char* text) { ascii_upper_in_place(text); }

void PROCESS_PATHNAME(char* path) {
  size_t len = strlen(path);
  if (len == 0) return;
  str_upper(path);
  if (path[len - 1] == '\n') path[--len] = '\0';
  // The LF must go first: in "KV\r\n" the CR is the last character only once the LF has been cut.
  if (len > 0 && path[len - 1] == '\r') path[--len] = '\0';
  // A path that held only the line end is as empty as one that was.
  if (len == 0) return;
  if (path[len - 1] != '\\') {
    path[len] = '\\';
    path[len + 1] = '\0';
  }
}

}  // namespace tallydex
