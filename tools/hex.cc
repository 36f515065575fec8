/*
 * Converts between bytes and hex text; both parsers accept either letter case and report bad input
 * by returning false.
 */
#include "tools/hex.h"

namespace orda_tool {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string to_hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

// Blanks are skipped even between the two digits of a byte, so "4 1" gives 0x41. Empty text
// succeeds with no bytes. After a failure *out may hold the bytes read so far.
bool parse_hex(std::string_view text, std::vector<uint8_t>* out) {
  out->clear();
  // Holds the first digit of a pair, or -1 when none is waiting; one left over at the end means an
  // odd count and fails.
  int high = -1;
  for (char c : text) {
    if (is_space(c)) continue;
    int v = digit_value(c);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out->push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

// Short input is right-aligned, so "1F" gives 0x001F. Blanks are refused here, and *out changes
// only on success.
bool parse_crc(std::string_view text, uint16_t* out) {
  if (text.empty() || text.size() > 4) return false;
  uint16_t value = 0;
  for (char c : text) {
    int v = digit_value(c);
    if (v < 0) return false;
    value = static_cast<uint16_t>(value << 4 | v);
  }
  *out = value;
  return true;
}

}  // namespace orda_tool
