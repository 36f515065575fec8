/*
 * Checks the field reader on texts put straight into its global buffer. Destinations are filled
 * with a known byte before most reads, which shows how much EXTRACT wrote and that it adds no
 * terminator.
 */
#include "torvell/twoway.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace torvell;

namespace {

// The count is separate from the text's length, so a test can leave bytes beyond the end the
// reader must respect.
void load_text(const std::string& text, size_t count) {
  std::memset(TWOWAY_TEXT, 0, sizeof TWOWAY_TEXT);
  std::memcpy(TWOWAY_TEXT, text.data(), text.size());
  TWOWAY_COUNT = static_cast<uint16_t>(count);
}

TEST(Extract, ReadsFieldsAndSkipsSeparatorsAfterThem) {
  // MAIL and its separators fill 0 to 8, the path starts at 9 and B is at 19. The literal is split
  // before B because the \xFF escape would otherwise take it as another hex digit.
  load_text("MAIL  \t\r\nD:\\OUT\\\x1A\x80\xFF" "B", 20);
  uint16_t pos = 0;
  char dest[8];
  std::memset(dest, '.', sizeof dest);
  EXPECT_EQ(EXTRACT(dest, &pos, sizeof dest), 9);
  EXPECT_EQ(pos, 9);
  EXPECT_EQ(std::string(dest, 8), "MAIL....");
  std::memset(dest, ' ', sizeof dest);
  EXTRACT(dest, &pos, sizeof dest);
  EXPECT_EQ(std::string(dest, 8), "D:\\OUT\\ ");
  EXPECT_EQ(pos, 19);
  std::memset(dest, ' ', sizeof dest);
  EXTRACT(dest, &pos, sizeof dest);
  EXPECT_EQ(std::string(dest, 8), "B       ");
  EXPECT_EQ(pos, 20);
}

TEST(Extract, FieldStartingAtSeparatorIsEmpty) {
  load_text(" A B", 4);
  uint16_t pos = 0;
  char dest[4] = {'x', 'x', 'x', 'x'};
  EXTRACT(dest, &pos, sizeof dest);
  EXPECT_EQ(std::string(dest, 4), "xxxx");
  EXPECT_EQ(pos, 1);
}

TEST(Extract, LongFieldIsCutButReadToItsEnd) {
  load_text("ABCDEFGHIJ K", 12);
  uint16_t pos = 0;
  char dest[4];
  EXTRACT(dest, &pos, sizeof dest);
  EXPECT_EQ(std::string(dest, 4), "ABCD");
  // The field ends at 9 and the space is at 10, so reading goes on at K.
  EXPECT_EQ(pos, 11);
}

TEST(Extract, NeverLooksAtOrPastTheCount) {
  // Bytes past the count are field bytes that must not be read.
  load_text("AB CD", 4);
  uint16_t pos = 0;
  char dest[4] = {' ', ' ', ' ', ' '};
  EXTRACT(dest, &pos, sizeof dest);
  std::memset(dest, ' ', sizeof dest);
  EXTRACT(dest, &pos, sizeof dest);
  EXPECT_EQ(std::string(dest, 4), "C   ");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(SKIPPER(TWOWAY_TEXT, 2), 3);
  load_text("A   ", 3);
  EXPECT_EQ(SKIPPER(TWOWAY_TEXT, 1), 3);
}

// The explicit length 5 keeps the text after the zero byte. B at 4 is never reached, as neither
// function moves past the zero at 2.
TEST(Skipper, StopsAtZeroByte) {
  load_text(std::string("A \0 B", 5), 5);
  EXPECT_EQ(SKIPPER(TWOWAY_TEXT, 1), 2);
  uint16_t pos = 2;
  char dest[2] = {' ', ' '};
  EXTRACT(dest, &pos, sizeof dest);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(std::string(dest, 2), "  ");
}

}  // namespace
