// The syntax of a listing line that TALLYDEX reads and the orda tool reads
// again for the descriptions it publishes: the file-name rule, the path-line
// word and the limits. Header-only and free of TALLYDEX's state, so that the
// tool shares these facts without TALLYDEX's code (as with catalogue.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ascii.h"

namespace tallydex {

// How deep listings may include one another.
constexpr int kIncludeDepthMax = 16;
// Only this much of a file line is looked at.
constexpr int kFileLineMax = 79;

namespace listing_syntax {

constexpr bool name_char_ok(unsigned char c, bool first) {
  if (!first && (c == 0xE0 || c == 0xE1)) return true;
  if (c < 0x21 || c > 0x7A) return false;
  switch (c) {
    case '*': case '/': case ':': case ';': case '<': case '>': case '[': case '\\': case ']':
      return false;
    default:
      return true;
  }
}

// What each byte is in a listing line's file name, looked up once per
// character of every line: whether it ends the name, may stand first or
// later in it, and whether it is an upper-case or lower-case letter or the
// dot.
enum : uint8_t { kEndsName = 1, kFirstOk = 2, kLaterOk = 4, kUpper = 8, kLower = 16, kDot = 32 };
constexpr std::array<uint8_t, 256> kNameBytes = [] {
  std::array<uint8_t, 256> bytes{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    bytes[size_t(c)] = uint8_t((b == '\0' || b == ' ' || b == '\t' || b == 0xFF ? kEndsName : 0) |
                               (name_char_ok(b, true) ? kFirstOk : 0) |
                               (name_char_ok(b, false) ? kLaterOk : 0) |
                               (b >= 'A' && b <= 'Z' ? kUpper : 0) | (b >= 'a' && b <= 'z' ? kLower : 0) |
                               (b == '.' ? kDot : 0));
  }
  return bytes;
}();

}  // namespace listing_syntax

// 1 when text begins with a valid file name (the text is then cut after
// it), else 0 and the text is untouched.
inline int PROCESS_FN(char* text) {
  using namespace listing_syntax;
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (first < 0x20 || first > 0x7A) return 0;
  if (std::strchr("=-_", first) != nullptr && text[1] == text[0] && text[2] == text[0]) return 0;

  size_t len = 0;
  while ((kNameBytes[static_cast<unsigned char>(text[len])] & kEndsName) == 0) ++len;
  if (len == 0 || len > 12) return 0;
  uint8_t seen = kNameBytes[first];
  if ((seen & kFirstOk) == 0) return 0;
  int dots = (seen & kDot) != 0;
  for (size_t i = 1; i < len; ++i) {
    const uint8_t b = kNameBytes[static_cast<unsigned char>(text[i])];
    if ((b & kLaterOk) == 0) return 0;
    seen |= b;
    dots += (b & kDot) != 0;
  }
  if ((seen & (kUpper | kLower)) == (kUpper | kLower) || dots > 1) return 0;
  text[len] = '\0';
  return 1;
}

// Whether a line is a path line: ';' and the word PATH in any case.
inline bool is_path_line(const char* line) {
  if (line[0] != ';') return false;
  static const char kWord[] = "PATH";
  for (int i = 0; i < 4; ++i) {
    if (ascii_upper(line[i + 1]) != kWord[i]) return false;
  }
  return true;
}

// A path line's value starts after ';', the word and one separator.
constexpr int kPathLinePrefix = 6;

}  // namespace tallydex
