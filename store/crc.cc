// Key CRCs, the library's 32-bit CRC, and the probe sequence of the index.
#include "platform/ascii.h"
#include "store/internal.h"

namespace orda {

namespace {

// Both CRCs shift the message into the register a bit at a time and XOR the
// polynomial in for every bit that falls out, and which polynomials go in
// during one byte depends only on the byte that falls out. So a byte is one
// shift and one XOR of the pattern that the outgoing byte gives, taken from
// a table built with the bit-at-a-time rule itself.
struct Tables {
  uint16_t ccitt[256];
  // The pattern of a high byte shifted out over two bytes, for two at once.
  uint16_t ccitt_two[256];
  uint32_t crc32[256];
  // The same for the 32-bit register's low byte.
  uint32_t crc32_two[256];
};

constexpr uint16_t ccitt_bits(uint16_t reg, uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    bool carry = (reg & 0x8000) != 0;
    reg = uint16_t((reg << 1) | ((byte >> bit) & 1));
    if (carry) reg ^= 0x1021;
  }
  return reg;
}

constexpr uint32_t crc32_bits(uint32_t reg, uint8_t byte) {
  for (int bit = 0; bit <= 7; ++bit) {
    bool carry = (reg & 1) != 0;
    reg = (reg >> 1) | (uint32_t((byte >> bit) & 1) << 31);
    if (carry) reg ^= 0xEDB88320u;
  }
  return reg;
}

constexpr Tables build_tables() {
  Tables built{};
  for (uint32_t out = 0; out < 256; ++out) {
    built.ccitt[out] = ccitt_bits(uint16_t(out << 8), 0);
    built.ccitt_two[out] = ccitt_bits(ccitt_bits(uint16_t(out << 8), 0), 0);
    built.crc32[out] = crc32_bits(out, 0);
    built.crc32_two[out] = crc32_bits(crc32_bits(out, 0), 0);
  }
  return built;
}

// Built by the compiler: the per-byte steps pay for no first-use test.
constexpr Tables kTables = build_tables();

uint16_t ccitt_step(uint16_t reg, uint8_t byte) {
  return uint16_t(uint16_t((reg << 8) | byte) ^ kTables.ccitt[reg >> 8]);
}

// Two bytes in one step, with half the chain of dependent lookups. The
// register is linear in what goes in: after two bytes it is the two bytes
// XOR the old register shifted 16 places, and of that its low byte gives
// the one-byte pattern and its high byte the two-byte one.
uint16_t ccitt_step2(uint16_t reg, uint8_t first, uint8_t second) {
  return uint16_t(((first << 8) | second) ^ kTables.ccitt[reg & 0xFF] ^ kTables.ccitt_two[reg >> 8]);
}

}  // namespace

void CCITT_CRC_CALC(uint8_t byte) { CRC_REG_HI = ccitt_step(CRC_REG_HI, byte); }

namespace {

uint32_t crc32_step(uint32_t reg, uint8_t byte) {
  return ((reg >> 8) | (uint32_t(byte) << 24)) ^ kTables.crc32[reg & 0xFF];
}

}  // namespace

void CCITT_CRC32_CALC(uint8_t byte) { ccitt_crc32_bytes(&byte, 1); }

void ccitt_crc32_bytes(const void* bytes, int16_t count) {
  uint32_t reg = (uint32_t(CRC_REG_HI) << 16) | CRC_REG_LO;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Two bytes a step, as for the key CRC: the low byte's pattern over two
  // bytes, the next byte's over one, and the rest shifted along with the
  // two new bytes.
  int16_t i = 0;
  for (; i + 1 < count; i += 2) {
    reg = (reg >> 16) ^ (uint32_t(p[i]) << 16) ^ (uint32_t(p[i + 1]) << 24) ^
          kTables.crc32[(reg >> 8) & 0xFF] ^ kTables.crc32_two[reg & 0xFF];
  }
  if (i < count) reg = crc32_step(reg, p[i]);
  CRC_REG_HI = uint16_t(reg >> 16);
  CRC_REG_LO = uint16_t(reg);
}

uint16_t CRC_CALC(ORDA_FCB* fcb) {
  CRC_REG_LO = 0;
  // The key field is 80 bytes; a host that filled all of them gets its key
  // cut to 79 characters rather than read past the field.
  char* key = fcb->KEY;
  key[ORDA_KEY_SIZE - 1] = '\0';
  // The key is upper-cased as it goes in, then two zero bytes follow it;
  // in a local register, since every add and read computes one.
  uint16_t reg = 0;
  for (int i = 0;; i += 2) {
    const uint8_t first = ascii_upper(uint8_t(key[i]));
    if (first == 0) {
      reg = ccitt_step2(reg, 0, 0);
      break;
    }
    key[i] = char(first);
    const uint8_t second = ascii_upper(uint8_t(key[i + 1]));
    if (second == 0) {
      reg = ccitt_step(ccitt_step2(reg, first, 0), 0);
      break;
    }
    key[i + 1] = char(second);
    reg = ccitt_step2(reg, first, second);
  }
  CRC_REG_HI = reg;
  return reg;
}

namespace {

// The remainder by the table size through a multiply by its reciprocal,
// exact for every 16-bit dividend; the reciprocal is kept for the last
// size, since every probe of an operation divides by the same one.
uint16_t mod_table_size(uint16_t a) {
  static uint16_t size = 0;
  static uint64_t reciprocal = 0;
  if (HASH_MAX != size) {
    size = HASH_MAX;
    reciprocal = size != 0 ? UINT64_MAX / size + 1 : 0;
  }
  return uint16_t((static_cast<unsigned __int128>(reciprocal * a) * size) >> 64);
}

}  // namespace

uint16_t DELTA_CALC() {
  uint16_t step = mod_table_size(uint16_t(HASH_CRC >> 8));
  return step == 0 ? 1 : step;
}

void START_HASH() {
  HASH_VALUE = mod_table_size(HASH_CRC);
  HASH_FIRST = HASH_VALUE;
  DELTA_HASH = DELTA_CALC();
  SEARCH = 1;
}

namespace {
uint64_t g_probe_steps = 0;
}  // namespace

uint64_t probe_steps() { return g_probe_steps; }

int16_t NEXT_HASH() {
  ++g_probe_steps;
  // The sum wraps at 16 bits: indexes of 65521 slots hold their entries
  // along this wrapped sequence.
  uint16_t sum = uint16_t(HASH_VALUE + DELTA_HASH);
  // Both terms are below HASH_MAX on every path the store takes, so the
  // remainder is at most one subtraction away; a division stays for any
  // other values.
  const uint32_t max = HASH_MAX;
  HASH_VALUE = uint16_t(sum < 2 * max ? (sum >= max ? sum - max : sum) : sum % max);
  return HASH_VALUE == HASH_FIRST ? 0 : 1;
}

}  // namespace orda
