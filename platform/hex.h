// Bytes as hexadecimal text and back: how the tools show records and CRCs
// and how tests compare binary files; and the one reading of a hex digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The value of one hex digit of either case; -1 for any other character.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two upper-case digits a byte, no separators.
inline std::string to_hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

inline std::string to_hex(std::string_view bytes) {
  return to_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Reads pairs of hex digits; case and white space are ignored. Fails (false)
// on any other character or an odd number of digits.
inline bool parse_hex(std::string_view text, std::vector<uint8_t>* out) {
  out->clear();
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    const int v = hex_digit_value(c);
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

// A 16-bit number written as one to four hex digits and nothing else.
inline bool parse_hex16(std::string_view text, uint16_t* out) {
  if (text.empty() || text.size() > 4) return false;
  uint16_t value = 0;
  for (char c : text) {
    const int v = hex_digit_value(c);
    if (v < 0) return false;
    value = static_cast<uint16_t>(value << 4 | v);
  }
  *out = value;
  return true;
}
