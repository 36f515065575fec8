// Little-endian 16- and 32-bit fields in byte buffers. Every file format of
// this system, and the emulated PC's memory, keeps multi-byte numbers low
// byte first and unaligned, so they are read and written a byte at a time,
// never by copying a struct or an integer.
#pragma once

#include <cstdint>

namespace le {

constexpr uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(get16(p)) | static_cast<uint32_t>(get16(p + 2)) << 16;
}

constexpr void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace le
