/*
 * Checks the text routines on small local buffers, mostly through tables of input and wanted text.
 * COPY_P loads the buffer that DELETE and PROCESS_PATHNAME then edit, so a fault in it can fail
 * their tests as well.
 */
#include "tallydex/strings.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallydex;

namespace {

TEST(Strings, DeleteRemovesAndCuts) {
  struct Case { const char* text; int pos, count; const char* want; };
  // Position 7 of "ABCDEF" is its terminator, so nothing changes; a count of 6 on the five
  // characters of ";PATH" cuts at the start.
  const Case cases[] = {
      {"ABCDEF", 1, 2, "CDEF"}, {"ABCDEF", 3, 2, "ABEF"}, {"ABCDEF", 5, 10, "ABCD"},
      {"ABCDEF", 6, 1, "ABCDE"}, {"ABCDEF", 7, 1, "ABCDEF"}, {"", 1, 3, ""},
      {";PATH", 1, 6, ""},
  };
  for (const Case& c : cases) {
    char buf[32];
    COPY_P(buf, c.text, sizeof buf);
    DELETE(buf, c.pos, c.count);
    EXPECT_STREQ(c.want, buf) << c.text << " " << c.pos << " " << c.count;
  }
}

TEST(Strings, CopyAlwaysTerminates) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  COPY_P(buf, "ABCDEF", sizeof buf);
  EXPECT_STREQ("ABC", buf);
  COPY_P(buf, "", sizeof buf);
  EXPECT_STREQ("", buf);
}

TEST(Strings, PosFindsFirstOccurrence) {
  EXPECT_EQ(4, POS(",", "D:\\X,a,b"));
  EXPECT_EQ(0, POS(",", ",CD"));
  EXPECT_EQ(-1, POS(",", "D:\\X"));
  EXPECT_EQ(0, POS("", "abc"));
}

TEST(Strings, SqueezeBlanksKeepsTabs) {
  char buf[32] = ". = B \t x";
  SQUEEZE_BLANKS(buf);
  EXPECT_STREQ(".=B\tx", buf);
}

TEST(Strings, ProcessPathname) {
  struct Case { const char* in; const char* want; };
  // A lone "\n" must come out empty, not as a backslash, and the byte 0xE1 must pass through
  // upper-casing unchanged.
  const Case cases[] = {
      {"d:\\bbs", "D:\\BBS\\"}, {"D:\\", "D:\\"}, {"", ""}, {"e:\\kv\r\n", "E:\\KV\\"},
      {"e:\\kv\n", "E:\\KV\\"}, {"\n", ""}, {"abc\xe1", "ABC\xe1\\"},
  };
  for (const Case& c : cases) {
    char buf[32];
    COPY_P(buf, c.in, sizeof buf);
    PROCESS_PATHNAME(buf);
    EXPECT_STREQ(c.want, buf) << c.in;
  }
}

}  // namespace
