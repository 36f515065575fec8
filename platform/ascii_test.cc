#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace {

// Only 'a'..'z' change: the bytes next to them ('`', '{'), letters already
// upper case, digits and bytes above 0x7F (CP437's a-umlaut 0x84, 0xE4)
// stay as they are.
TEST(AsciiUpper, ChangesOnlyAsciiLetters) {
  struct Case {
    uint8_t in, out;
  };
  const Case cases[] = {{'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'`', '`'}, {'{', '{'}, {'A', 'A'},
                        {'@', '@'}, {'0', '0'}, {0x84, 0x84}, {0xE4, 0xE4}, {0xFF, 0xFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_upper(c.in), c.out) << int(c.in);
    EXPECT_EQ(ascii_upper(static_cast<char>(c.in)), static_cast<char>(c.out)) << int(c.in);
  }
  EXPECT_EQ(ascii_upper(std::string("abc.Zip\x84")), "ABC.ZIP\x84");
  char text[] = "read me.txt\x84";
  ascii_upper_in_place(text);
  EXPECT_STREQ(text, "READ ME.TXT\x84");
}

}  // namespace
