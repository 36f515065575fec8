// Upper case as the DOS programs have it (the C locale's): the ASCII letters
// 'a'..'z' only; every other byte stays as it is.
#pragma once

#include <cstdint>
#include <string>

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr uint8_t ascii_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
inline std::string ascii_upper(std::string text) {
  for (char& c : text) c = ascii_upper(c);
  return text;
}
// In place, up to the terminating NUL.
inline void ascii_upper_in_place(char* text) {
  for (; *text != '\0'; ++text) *text = ascii_upper(*text);
}
