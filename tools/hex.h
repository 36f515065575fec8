// Record bytes and key CRCs as hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orda_tool {

// Two upper-case digits a byte, no separators.
std::string to_hex(const uint8_t* bytes, size_t count);

// Reads pairs of hex digits; case and white space are ignored. Fails (false)
// on any other character or an odd number of digits.
bool parse_hex(std::string_view text, std::vector<uint8_t>* out);

// A key CRC: one to four hex digits.
bool parse_crc(std::string_view text, uint16_t* out);

}  // namespace orda_tool
