/*
 * Runs the store's byte and string routines on short local buffers and compares the outcome with
 * literal strings and numbers. Each test builds its own buffers, so no state passes between tests
 * and their order does not matter. Within a test, calls often reuse one buffer, so the order of
 * those calls matters: later expectations build on, or must overwrite, what earlier calls left.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "store/orda.h"

using namespace orda;

namespace {

TEST(Primitives, MemsetAndMoveIgnoreZeroAndNegativeCounts) {
  uint8_t buf[4] = {1, 2, 3, 4};
  // A stray write would store 0xFF, which the comparison below would catch.
  FARMEMSET(buf, 0x1FF, 0);
  FARMEMSET(buf, 0x1FF, -3);
  uint8_t src[4] = {9, 9, 9, 9};
  FARMEMMOVE(buf, src, 0);
  FARMEMMOVE(buf, src, -1);
  EXPECT_EQ(0, std::memcmp(buf, "\1\2\3\4", 4));
  FARMEMSET(buf, 0x1AB, 3);  // only the low byte is stored
  EXPECT_EQ(0, std::memcmp(buf, "\xAB\xAB\xAB\4", 4));
}

TEST(Primitives, MoveRunsForwards) {
  // Moving down over itself works because the copy runs from index 0 up.
  char s[] = "abcdef";
  // Five bytes take in the terminator, so the string ends after "cdef".
  FARMEMMOVE(s, s + 2, 5);
  EXPECT_STREQ("cdef", s);
  // Moving up over itself repeats the first bytes, as a forward copy does.
  char t[] = "abcdefgh";
  FARMEMMOVE(t + 3, t, 5);
  EXPECT_STREQ("abcabcab", t);
  char u[] = "abcdefgh";
  // The destination starts exactly where the source range ends, so "gh" stays as it was.
  FARMEMMOVE(u + 3, u, 3);  // no overlap
  EXPECT_STREQ("abcabcgh", u);
}

TEST(Primitives, UpperCaseChangesOnlyAsciiLetters) {
  // '`' and '{' are the neighbours of 'a' and 'z', which catches a range that is off by one.
  char s[] = "abc-xyz09\x80\xe9\xff{`";
  FARSTRUPR(s);
  EXPECT_STREQ("ABC-XYZ09\x80\xe9\xff{`", s);
  EXPECT_EQ(0, FARSTRLEN(""));
  EXPECT_EQ(9, FARSTRLEN("ABC-XYZ09"));
}

TEST(Primitives, CompareIsSignedAndCaseSensitive) {
  struct Case {
    const char* left;
    const char* right;
    int sign;
  } cases[] = {
      {"ABC", "ABD", -1}, {"a", "A", 1}, {"same", "same", 0}, {"AB", "ABC", -1},
      {"\x80", "A", -1},  {"", "", 0},
  };
  for (const Case& c : cases) {
    int r = FARSTRCMP(c.left, c.right);
    EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.left << " vs " << c.right;
  }
  EXPECT_EQ(-1, FARSTRCMP("ABC", "ABD"));
  EXPECT_EQ(32, FARSTRCMP("a", "A"));
}

TEST(Primitives, CopyAndConcatenate) {
  char d[16] = "zzzz";
  FARSTRCPY(d, "hi");
  EXPECT_STREQ("hi", d);
  char e[16] = "";
  FARSTRCAT(e, "abc");
  EXPECT_STREQ("abc", e);
  FARSTRCAT(e, "de");
  EXPECT_STREQ("abcde", e);
}

TEST(Primitives, CopyFromPosition) {
  char d[16];
  // With no terminator left in d, the first expectation holds only if FARCOPY writes its own.
  std::memset(d, 'x', sizeof d);
  FARCOPY(d, "hello", 2, 3);
  EXPECT_STREQ("ell", d);
  FARCOPY(d, "hello", 2, 10);
  EXPECT_STREQ("ello", d);
  FARCOPY(d, "hello", 1, 0);
  EXPECT_STREQ("", d);
  FARCOPY_P(d, "abcdef", 4);
  EXPECT_STREQ("abc", d);
  FARCOPY_P(d, "ab", 10);
  EXPECT_STREQ("ab", d);
  // A size of 1 has room for the terminator alone.
  FARCOPY_P(d, "abc", 1);
  EXPECT_STREQ("", d);
}

TEST(Primitives, Delete) {
  char a[] = "abcdef";
  FARDELETE(a, 2, 3);
  EXPECT_STREQ("aef", a);
  char b[] = "abcdef";
  FARDELETE(b, 5, 10);
  EXPECT_STREQ("abcd", b);
  char c[] = "";
  FARDELETE(c, 1, 1);
  EXPECT_STREQ("", c);
}

TEST(Primitives, BoundedCompareAndPosition) {
  EXPECT_EQ(0, FARSTRNCMP("abcX", "abcY", 3));
  // 'X' and 'Y' differ at index 3, which a count of 4 reaches and a count of 3 does not.
  EXPECT_LT(FARSTRNCMP("abcX", "abcY", 4), 0);
  EXPECT_EQ(0, FARSTRNCMP("ab", "ab", 10));
  EXPECT_EQ(0, FARSTRNCMP("a", "b", 0));
  EXPECT_EQ(3, FARPOS("lo", "hello"));
  EXPECT_EQ(-1, FARPOS("xyz", "ab"));
  EXPECT_EQ(0, FARPOS("", "anything"));
  EXPECT_EQ(0, FARPOS("hello", "hello"));
  // "lo" matches at index 3, but three characters no longer fit there, so the search ends after
  // index 2.
  EXPECT_EQ(-1, FARPOS("lox", "hello"));
}

TEST(Primitives, AtoiTakesNineCharacters) {
  EXPECT_EQ(123456789, FARATOI("123456789012"));
  // strtol skips the leading blanks and stops at the 'x'.
  EXPECT_EQ(-42, FARATOI("  -42x"));
  EXPECT_EQ(0, FARATOI("x1"));
  EXPECT_EQ(7, FARATOI("+7"));
}

}  // namespace
