// Check values of the store's two CRCs and of its probe sequence, worked out
// from their definitions. The library, the orda tool's independent oracle
// and TALLYDEX's choice of database are all held to this one table.
#pragma once

#include <cstdint>
#include <vector>

namespace check_values {

// The key CRC as the index keeps it: the XMODEM CRC of the upper-cased key.
struct KeyCrc {
  const char* key;
  uint16_t crc;
};
inline const KeyCrc kKeyCrcs[] = {
    {"ABC", 0x3994}, {"abc", 0x3994}, {"123456789", 0x31C3},
    {"A", 0x58E5},   {"CA", 0x007A},  {"", 0x0000},
};

// A file name's 32-bit register (the base name and four zero bytes fed in
// from 0xFFFFFFFF, high half first) and the catalogue database it selects.
struct NameCrc32 {
  const char* name;
  uint32_t reg;
  int database;
};
inline const NameCrc32 kNameCrc32s[] = {
    {"ABC", 0x3E51FADBu, 4},
    {"123456789", 0xDD7694F5u, 4},
    {"A", 0x380679E4u, 1},
    {"", 0xDEBB20E3u, 2},
};

// The first probe values of a CRC over a table of `size` slots, and the
// step between them.
struct ProbePath {
  uint16_t crc;
  uint16_t size;
  uint16_t step;
  std::vector<uint16_t> first;
};
inline const ProbePath kProbePaths[] = {
    {0x3994, 503, 57, {153, 210, 267, 324, 381, 438, 495, 49}},
    {0x007A, 503, 1, {122, 123, 124}},  // high byte 0: step 1
    // 65400 + 255 wraps at 16 bits to 119, not 65655 mod 65521 = 134.
    {65400, 65521, 255, {65400, 119}},
};

}  // namespace check_values
