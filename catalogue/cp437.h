// Names and directories in the catalogue are bytes of the DOS code page 437.
// Exports show them as Unicode text (UTF-8), every byte through the code
// page's table: 0x20..0x7E as ASCII, 0x80..0xFF as the code page's
// characters, and 0x01..0x1F and 0x7F as the glyphs the PC showed for them
// (☺ .. ▼, ⌂), so no control character reaches an export. The table is one
// to one, so the text maps back to the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace catalogue {

// The UTF-8 text of one byte's character (byte 0 gives U+0000).
const char* cp437_char(uint8_t byte);
// The bytes as UTF-8 text.
std::string cp437_text(const std::string& bytes);
// Text of several lines (a description): each line's bytes as UTF-8 text,
// the line feeds between them kept.
std::string cp437_lines(const std::string& bytes);
// The code page's byte for a Unicode code point; -1 when it has none.
int cp437_byte(uint32_t code_point);

// What a user typed (a pattern, a name, a directory) as the stored bytes it
// stands for: a character whose UTF-8 names a character of the code page is
// that byte; any other byte stands for itself (a raw byte of 0x80 or above
// included); with `escapes`, "\xHH" (a lower-case x and two hex digits, as
// the tool prints bytes it cannot show) is the byte HH.
std::string cp437_bytes(const std::string& typed, bool escapes = true);

}  // namespace catalogue
