/*
 * Pins down the exact text written for given bytes, the bytes read back from loosely spaced input
 * of either case, and the inputs each parser must refuse.
 */
#include "platform/hex.h"

#include <gtest/gtest.h>

namespace {

TEST(Hex, WritesTwoUpperCaseDigitsAByte) {
  const uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x41};
  EXPECT_EQ(to_hex(bytes, 4), "000AFF41");
  EXPECT_EQ(to_hex(bytes, 0), "");
  // The explicit length and a byte above 0x7F exercise the string_view overload, which must index
  // its digit table with unsigned values.
  EXPECT_EQ(to_hex(std::string("\x80\x7F", 2)), "807F");
}

TEST(Hex, ReadsIgnoringCaseAndWhiteSpace) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(parse_hex(" 0a Ff\n41\t\r\n00 ", &out));
  EXPECT_EQ(out, (std::vector<uint8_t>{0x0A, 0xFF, 0x41, 0x00}));
  ASSERT_TRUE(parse_hex("", &out));
  EXPECT_TRUE(out.empty());
}

TEST(Hex, RefusesOddDigitsAndOtherCharacters) {
  std::vector<uint8_t> out;
  // No prefix is skipped: "0x12" fails at the x.
  for (const char* bad : {"0", "0a1", "0g", "0x12", "12-34"}) EXPECT_FALSE(parse_hex(bad, &out)) << bad;
}

TEST(Hex, SixteenBitNumberTakesOneToFourDigits) {
  uint16_t value = 0;
  ASSERT_TRUE(parse_hex16("3994", &value));
  EXPECT_EQ(value, 0x3994);
  ASSERT_TRUE(parse_hex16("7a", &value));
  EXPECT_EQ(value, 0x007A);
  for (const char* bad : {"", "12345", "xyz", "0x1", " 12"}) EXPECT_FALSE(parse_hex16(bad, &value)) << bad;
}

}  // namespace
