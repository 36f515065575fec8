#include "storecheck/crc.h"

namespace storecheck {

namespace {

uint16_t crc16_feed(uint16_t reg, uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    bool top = reg & 0x8000;
    reg = static_cast<uint16_t>(reg << 1 | ((byte >> bit) & 1));
    if (top) reg ^= 0x1021;
  }
  return reg;
}

uint32_t crc32_feed(uint32_t reg, uint8_t byte) {
  for (int bit = 0; bit < 8; ++bit) {
    bool low = reg & 1;
    reg = reg >> 1 | static_cast<uint32_t>((byte >> bit) & 1) << 31;
    if (low) reg ^= 0xEDB88320u;
  }
  return reg;
}

}  // namespace

uint16_t key_crc(std::string_view key) {
  // A byte at a time through a table (the usual form of the same CRC: the
  // two zero bytes that end the bitwise form are folded into it); the
  // entry for a byte is that byte followed by the two zero bytes, fed from 0.
  static const struct Table {
    uint16_t t[256];
    Table() {
      for (int i = 0; i < 256; ++i) t[i] = crc16_feed(crc16_feed(crc16_feed(0, static_cast<uint8_t>(i)), 0), 0);
    }
  } table;
  uint16_t reg = 0;
  for (char c : key) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    reg = static_cast<uint16_t>((reg << 8) ^ table.t[(reg >> 8) ^ b]);
  }
  return reg;
}

uint32_t name_crc32_register(std::string_view name) {
  uint32_t reg = 0xFFFFFFFFu;
  for (char c : name) {
    if (c == '.') break;
    reg = crc32_feed(reg, static_cast<uint8_t>(c));
  }
  for (int i = 0; i < 4; ++i) reg = crc32_feed(reg, 0);
  return reg;
}

int catalog_database(std::string_view name) {
  uint32_t reg = name_crc32_register(name);
  uint16_t folded = static_cast<uint16_t>((reg >> 16) ^ (reg & 0xFFFF));
  return folded % 5;
}

}  // namespace storecheck
