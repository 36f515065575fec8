#include "catalogue/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace catalogue {
namespace {

// Every byte a name or directory can hold maps to text without a control
// character, and the text, the raw byte and its \xHH escape all read back
// as that byte.
TEST(Cp437, EveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    all += byte;
    const std::string text = cp437_text(byte);
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(text, byte);
    }
    EXPECT_EQ(cp437_bytes(text), byte) << "byte " << b;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", b);
    EXPECT_EQ(cp437_bytes(escape), byte) << escape;
    if (b >= 0x80) {
      EXPECT_EQ(cp437_bytes(byte), byte) << "raw byte " << b;
    }
  }
  EXPECT_EQ(cp437_bytes(cp437_text(all)), all);

  // Any mix of them, too: a text's bytes never run into the next one's.
  std::mt19937 random(19);
  for (int i = 0; i < 200; ++i) {
    std::string bytes;
    for (int n = random() % 20; n > 0; --n) bytes += static_cast<char>(1 + random() % 255);
    ASSERT_EQ(cp437_bytes(cp437_text(bytes)), bytes);
  }
}

TEST(Cp437, KnownCharactersAndWhatIsNotOne) {
  EXPECT_EQ(cp437_text("D:\\A\tB"), "D:\\A\u25CBB");
  EXPECT_EQ(cp437_text("S\xE1" "B\xB3\x7F\x01\xFF"), "S\u00DFB\u2502\u2302\u263A\u00A0");
  EXPECT_EQ(cp437_bytes("S\u00DFB.ZIP"), "S\xE1" "B.ZIP");
  EXPECT_EQ(cp437_bytes("S\\xe1B.ZIP"), "S\xE1" "B.ZIP");
  // A character the code page lacks, and a broken sequence, stay as they are.
  EXPECT_EQ(cp437_bytes("\u20AC"), "\u20AC");
  EXPECT_EQ(cp437_bytes("\xC3"), "\xC3");
  // Escapes only when asked for, and only \x with two hex digits.
  EXPECT_EQ(cp437_bytes("D:\\xE1", false), "D:\\xE1");
  EXPECT_EQ(cp437_bytes("D:\\XFER\\x4"), "D:\\XFER\\x4");
}

}  // namespace
}  // namespace catalogue
