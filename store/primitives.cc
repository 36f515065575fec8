// Byte and string routines over the store's buffers.
#include "platform/ascii.h"
#include "store/orda.h"
#include "store/internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace orda {

namespace {

// Bytes compare as signed values, so 0x80 sorts below 'A': -128 - 65 gives -193. Results stay
// between -255 and 255.
int16_t signed_diff(char l, char r) {
  return int16_t(int16_t(int8_t(l)) - int16_t(int8_t(r)));
}

}  // namespace

void FARMEMSET(void* dest, int16_t value, int16_t count) {
  if (count > 0) std::memset(dest, value & 0xFF, size_t(count));
}

// Copies forward, a byte at a time: a destination that starts inside the
// source is filled with the source's first bytes over and over. Everywhere
// else that is a plain move, which the library's copy does faster.
void FARMEMMOVE(void* dest, const void* src, int16_t count) {
  if (count <= 0) return;
  auto* d = static_cast<uint8_t*>(dest);
  const auto* s = static_cast<const uint8_t*>(src);
  const auto from = reinterpret_cast<uintptr_t>(s);
  const auto to = reinterpret_cast<uintptr_t>(d);
  if (to <= from || to >= from + uintptr_t(count)) {
    std::memmove(d, s, size_t(count));
    return;
  }
  // A read may pick up a byte this loop has already written: "abcdefgh" moved from index 0 to 3
  // for 5 bytes ends as "abcabcab", where memmove would give "abcabcde".
  for (int16_t i = 0; i < count; ++i) d[i] = s[i];
}

int16_t FARSTRLEN(const char* s) {
  int16_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

void FARSTRUPR(char* s) {
  for (; *s != '\0'; ++s) *s = ascii_upper(*s);
}

void FARSTRCPY(char* dest, const char* src) {
  int16_t i = 0;
  // Copying before testing carries the terminator across too. Running upward lets dest lie below
  // src in one buffer, which FARDELETE relies on.
  do {
    dest[i] = src[i];
  } while (src[i++] != '\0');
}

void FARSTRCAT(char* dest, const char* src) { FARSTRCPY(dest + FARSTRLEN(dest), src); }

int16_t FARSTRCMP(const char* left, const char* right) {
  for (int16_t i = 0;; ++i) {
    if (left[i] != right[i]) return signed_diff(left[i], right[i]);
    if (left[i] == '\0') return 0;
  }
}

// pos counts from 1 and is not checked against the source's length. dest needs count + 1 bytes
// when the source is long enough; a negative count yields an empty string.
void FARCOPY(char* dest, const char* src, int16_t pos, int16_t count) {
  const char* s = src + (pos - 1);
  for (int16_t i = 0; i < count; ++i) {
    dest[i] = s[i];
    if (s[i] == '\0') return;
  }
  dest[count < 0 ? 0 : count] = '\0';
}

void FARCOPY_P(char* dest, const char* src, int16_t size) {
  for (int16_t i = 0; i < size - 1; ++i) {
    dest[i] = src[i];
    if (src[i] == '\0') return;
  }
  if (size >= 1) dest[size - 1] = '\0';
}

int32_t FARATOI(const char* s) {
  // Room for nine characters and the terminator, so the largest result is 999999999, which int32_t
  // holds.
  char buf[10];
  FARCOPY_P(buf, s, sizeof buf);
  return int32_t(std::strtol(buf, nullptr, 10));
}

void FARDELETE(char* s, int16_t pos, int16_t count) {
  int16_t len = FARSTRLEN(s);
  if (len == 0 || pos < 1 || pos > len || count < 1) return;
  s[pos - 1] = '\0';
  // The cut above is enough when the deletion reaches the end. Otherwise the tail slides down over
  // it: "abcdef" with pos 2 and count 3 has 4 < 6, so "ef" moves to index 1, giving "aef".
  if (int32_t(pos) - 1 + count < len) FARSTRCPY(s + pos - 1, s + pos - 1 + count);
}

int16_t FARSTRNCMP(const char* left, const char* right, int16_t n) {
  for (int16_t i = 0; i < n; ++i) {
    if (left[i] != right[i]) return signed_diff(left[i], right[i]);
    if (left[i] == '\0') return 0;
  }
  return 0;
}

// The result counts from 0, unlike the pos that FARCOPY and FARDELETE take.
int16_t FARPOS(const char* pattern, const char* text) {
  int16_t plen = FARSTRLEN(pattern);
  int16_t tlen = FARSTRLEN(text);
  if (plen == 0) return 0;
  for (int16_t i = 0; i + plen <= tlen; ++i) {
    if (FARSTRNCMP(text + i, pattern, plen) == 0) return i;
  }
  return -1;
}

}  // namespace orda
