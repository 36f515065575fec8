/*
 * Checks the CRC and probe routines in three ways: against stored check values, against a
 * bit-at-a-time reference written out here, and by properties such as a probe path covering a
 * whole prime-sized table. The routines take their input and leave their results in shared
 * globals, the CRC_REG and HASH variables, so each test sets the ones it depends on before the
 * call and reads them before another call overwrites them. The helpers wrap that order of calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "store/orda.h"
#include "testsupport/check_values.h"

using namespace orda;

namespace {

// The block is new for each call because CRC_CALC upper-cases the key where it stands. The copy is
// unchecked: a key may have at most 79 characters.
uint16_t key_crc(const char* key) {
  ORDA_FCB fcb{};
  std::strcpy(fcb.KEY, key);
  return CRC_CALC(&fcb);
}

TEST(KeyCrc, CheckValues) {
  for (const auto& c : check_values::kKeyCrcs) EXPECT_EQ(c.crc, key_crc(c.key)) << c.key;
}

TEST(KeyCrc, UpperCasesKeyInPlaceAndFoldsOnlyAscii) {
  ORDA_FCB fcb{};
  std::strcpy(fcb.KEY, "MiXed.txt");
  uint16_t crc = CRC_CALC(&fcb);
  EXPECT_STREQ("MIXED.TXT", fcb.KEY);
  EXPECT_EQ(crc, key_crc("MIXED.TXT"));
  // The first bytes differ only in bit 0x20, as a lower and an upper case ASCII letter do, so
  // folding beyond a..z would make the two CRCs equal. T is no hex digit and so ends the escape
  // before it.
  EXPECT_NE(key_crc("\xe9T\xc9"), key_crc("\xc9T\xc9"));
}

TEST(KeyCrc, KeyFillingTheWholeFieldIsCutTo79Characters) {
  ORDA_FCB fcb{};
  // No terminator is left in the field; CRC_CALC writes one over the last byte, and only that
  // makes the strlen below valid.
  std::memset(fcb.KEY, 'K', sizeof fcb.KEY);
  uint16_t crc = CRC_CALC(&fcb);
  EXPECT_EQ(79u, std::strlen(fcb.KEY));
  EXPECT_EQ(crc, key_crc(std::string(79, 'K').c_str()));
}

// Message bits enter at the far end of the register, so four zero bytes must follow to push the
// last of them through all 32 bits. The result stays in CRC_REG_HI and CRC_REG_LO, with no final
// inversion.
void crc32_of(const char* text) {
  CRC_REG_HI = 0xFFFF;
  CRC_REG_LO = 0xFFFF;
  for (const char* p = text; *p != '\0'; ++p) CCITT_CRC32_CALC(uint8_t(*p));
  for (int i = 0; i < 4; ++i) CCITT_CRC32_CALC(0);
}

TEST(Crc32, CheckValues) {
  for (const auto& c : check_values::kNameCrc32s) {
    crc32_of(c.name);
    EXPECT_EQ(uint16_t(c.reg >> 16), CRC_REG_HI) << c.name;
    EXPECT_EQ(uint16_t(c.reg), CRC_REG_LO) << c.name;
  }
}

TEST(Crc32, BytesInOneCallGiveTheRegisterOfOneCallEach) {
  for (const auto& c : check_values::kNameCrc32s) {
    // The name in two calls, split anywhere, then the four zero bytes.
    const int16_t len = int16_t(std::strlen(c.name));
    // The ends of the range give an empty call, and the splits between give odd and even counts: a
    // count of 3 takes one two-byte step and one single step.
    for (int16_t split = 0; split <= len; ++split) {
      CRC_REG_HI = 0xFFFF;
      CRC_REG_LO = 0xFFFF;
      ccitt_crc32_bytes(c.name, split);
      ccitt_crc32_bytes(c.name + split, int16_t(len - split));
      const uint8_t zeros[4] = {};
      ccitt_crc32_bytes(zeros, 4);
      EXPECT_EQ(uint16_t(c.reg >> 16), CRC_REG_HI) << c.name << " " << split;
      EXPECT_EQ(uint16_t(c.reg), CRC_REG_LO) << c.name << " " << split;
    }
  }
}

TEST(Crc16, RegisterMatchesXmodemAfterTwoZeroBytes) {
  CRC_REG_HI = 0;
  for (const char* p = "123456789"; *p != '\0'; ++p) CCITT_CRC_CALC(uint8_t(*p));
  CCITT_CRC_CALC(0);
  CCITT_CRC_CALC(0);
  EXPECT_EQ(0x31C3, CRC_REG_HI);
}

// START_HASH gives the first slot, so count slots take count - 1 steps. DELTA_HASH keeps the
// path's step for the caller to check.
std::vector<uint16_t> probe(uint16_t crc, uint16_t size, int count) {
  HASH_CRC = crc;
  HASH_MAX = size;
  START_HASH();
  std::vector<uint16_t> seq{HASH_VALUE};
  for (int i = 1; i < count; ++i) {
    NEXT_HASH();
    seq.push_back(HASH_VALUE);
  }
  return seq;
}

// The register after one byte, by the bit-at-a-time rule: MSB first into the
// 16-bit register, LSB first into the 32-bit one, the polynomial XORed in
// for every bit shifted out.
uint16_t ccitt_by_bits(uint16_t reg, uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool out = (reg & 0x8000) != 0;
    reg = uint16_t((reg << 1) | ((byte >> bit) & 1));
    if (out) reg ^= 0x1021;
  }
  return reg;
}

uint32_t crc32_by_bits(uint32_t reg, uint8_t byte) {
  for (int bit = 0; bit < 8; ++bit) {
    const bool out = (reg & 1) != 0;
    reg = (reg >> 1) | (uint32_t((byte >> bit) & 1) << 31);
    if (out) reg ^= 0xEDB88320u;
  }
  return reg;
}

TEST(CrcRegister, EveryByteFromManyRegistersAdvancesAsBitByBit) {
  uint32_t reg = 0x12345678u;
  for (uint32_t n = 0; n < 4096; ++n) {
    reg = reg * 1103515245u + 12345u;  // registers spread over all values
    for (int byte = 0; byte < 256; ++byte) {
      CRC_REG_HI = uint16_t(reg >> 16);
      CRC_REG_LO = uint16_t(reg);
      CCITT_CRC_CALC(uint8_t(byte));
      ASSERT_EQ(ccitt_by_bits(uint16_t(reg >> 16), uint8_t(byte)), CRC_REG_HI);
      ASSERT_EQ(uint16_t(reg), CRC_REG_LO);  // the 16-bit CRC leaves the low half
      // The 16-bit step replaced the high half; the low half still holds its value from reg.
      CRC_REG_HI = uint16_t(reg >> 16);
      CCITT_CRC32_CALC(uint8_t(byte));
      const uint32_t expected = crc32_by_bits(reg, uint8_t(byte));
      ASSERT_EQ(uint16_t(expected >> 16), CRC_REG_HI);
      ASSERT_EQ(uint16_t(expected), CRC_REG_LO);
    }
  }
}

// Keys of every length the field holds, of bytes from all over 1..255:
// the CRC of the upper-cased key and two zero bytes, a bit at a time.
TEST(KeyCrc, EveryLengthAndByteAsBitByBit) {
  uint32_t seed = 99;
  for (int len = 0; len < ORDA_KEY_SIZE; ++len) {
    for (int trial = 0; trial < 64; ++trial) {
      ORDA_FCB fcb{};
      uint16_t expected = 0;
      for (int i = 0; i < len; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Never 0, which would end the key early.
        const uint8_t byte = uint8_t(1 + (seed >> 16) % 255);
        fcb.KEY[i] = char(byte);
        // Even lengths end CRC_CALC's loop at the first byte of a pair, odd ones at the second.
        expected = ccitt_by_bits(expected, byte >= 'a' && byte <= 'z' ? uint8_t(byte - 0x20) : byte);
      }
      expected = ccitt_by_bits(ccitt_by_bits(expected, 0), 0);
      ASSERT_EQ(expected, CRC_CALC(&fcb)) << "length " << len << " trial " << trial;
    }
  }
}

TEST(Probe, WorkedSequences) {
  for (const auto& c : check_values::kProbePaths) {
    EXPECT_EQ(c.first, probe(c.crc, c.size, int(c.first.size()))) << c.crc;
    EXPECT_EQ(c.step, DELTA_HASH) << c.crc;
  }
}

TEST(Probe, VisitsEverySlotOnceOverAPrimeTable) {
  // These start at slots 153, 1 and 145 with steps 57, 1 and 255; the middle one has a zero high
  // byte, so its step is raised to 1.
  for (uint16_t crc : {uint16_t(0x3994), uint16_t(0x0001), uint16_t(0xFFFF)}) {
    HASH_CRC = crc;
    HASH_MAX = 503;
    START_HASH();
    std::set<uint16_t> seen{HASH_VALUE};
    for (int call = 1; call <= 502; ++call) {
      ASSERT_EQ(1, NEXT_HASH()) << "call " << call;
      seen.insert(HASH_VALUE);
    }
    EXPECT_EQ(0, NEXT_HASH());
    EXPECT_EQ(HASH_FIRST, HASH_VALUE);
    EXPECT_EQ(503u, seen.size());
  }
}

// 65400 + 200 is 65600, which wraps to 64, already below the size. Without the wrap the slot would
// be 79.
TEST(Probe, SixteenBitWrapAt65521Slots) {
  HASH_MAX = 65521;
  HASH_VALUE = 65400;
  HASH_FIRST = 0;
  DELTA_HASH = 200;
  EXPECT_EQ(1, NEXT_HASH());
  EXPECT_EQ(64, HASH_VALUE);
}

// The start and the step of every CRC's path are its remainders by the table
// size, whatever the size, including sizes that change between operations.
TEST(Probe, StartAndStepAreRemaindersForEveryCrc) {
  // 313 comes back at the end so that the reciprocal kept for the last size must be worked out
  // again. For size 1 the reciprocal wraps to 0, which still gives the right remainder, 0.
  for (uint16_t size : {1, 2, 3, 313, 1051, 4127, 8123, 16127, 24121, 32768, 65521, 65535, 313}) {
    HASH_MAX = size;
    for (uint32_t crc = 0; crc <= 0xFFFF; ++crc) {
      HASH_CRC = uint16_t(crc);
      START_HASH();
      ASSERT_EQ(crc % size, HASH_VALUE) << "size " << size << " crc " << crc;
      const uint16_t step = uint16_t((crc >> 8) % size);
      ASSERT_EQ(step == 0 ? 1 : step, DELTA_HASH) << "size " << size << " crc " << crc;
    }
  }
}

// Sums the store's paths never produce still get the remainder.
TEST(Probe, NextSlotOfAnyPositionAndStep) {
  for (uint16_t size : {7, 313, 40000, 65521}) {
    HASH_MAX = size;
    for (uint32_t value : {0u, 1u, size - 1u, size + 5u, 65535u}) {
      for (uint32_t step : {1u, size - 1u, 40000u, 65535u}) {
        HASH_VALUE = uint16_t(value);
        DELTA_HASH = uint16_t(step);
        HASH_FIRST = 0xFFFF;
        NEXT_HASH();
        // The sum wraps before the division: size 40000 with value and step 39999 gives 79998 -
        // 65536 = 14462. Size 313 with value 1 and step 40000 is beyond one subtraction and takes
        // the division, giving 250.
        ASSERT_EQ(uint16_t(value + step) % size, HASH_VALUE) << size << " " << value << " " << step;
      }
    }
  }
}

}  // namespace
