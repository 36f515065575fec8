/*
 * Checks the directory list by feeding single lines to LOAD_FD_TABLE and comparing the console
 * echo with the entries left in the global list. The list outlives a test, so the fixture empties
 * it before and after each one, and the loops over cases empty it again between lines. Access bits
 * are compared as 16 hex digits, level 0 being the leftmost bit. The last test leaves the list
 * alone and calls SET_PRIVEL_BITS on local entries. KVDIR.BBS itself is not read here.
 */
#include "tallydex/dirtable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/hex.h"

using namespace tallydex;

namespace {

class DirTable : public ::testing::Test {
 protected:
  void SetUp() override { free_fd_table(); }
  void TearDown() override { free_fd_table(); }

  // Loads the lines (with their group letters) and returns the echo.
  std::string load(const std::vector<std::pair<std::string, char>>& lines) {
    testing::internal::CaptureStdout();
    for (const auto& l : lines) {
      // LOAD_FD_TABLE rewrites its buffer, so each line goes in as a fresh, writable copy.
      char buf[512];
      snprintf(buf, sizeof buf, "%s", l.first.c_str());
      // Ignored lines return 0 as well, so this rules out only the out-of-memory result; callers
      // tell loaded from ignored by the echo and FD_CNT.
      EXPECT_EQ(0, LOAD_FD_TABLE(buf, l.second));
    }
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  static std::string bits(const FD_ENTRY* e) { return to_hex(e->PRIVEL_BITS, sizeof e->PRIVEL_BITS); }
};

TEST_F(DirTable, DirectoryLines) {
  struct Case {
    std::string line;
    char group;
    std::string echo, path, listing, bits;
    int cdrom, dc4;
  };
  // The hex follows from the level: 'A' is 10, so levels 0 to 10 give FFE0, while "=A" sets level
  // 10 alone and gives 0020. Group 'B' overrides the line's 'A' and sets only level 11, 0010. 'z'
  // is level 61, which leaves the last two bits clear and ends in FC.
  const Case cases[] = {
      {"A D:\\FILES\\UTIL", 0, "\nA    D:\\FILES\\UTIL\\", "D:\\FILES\\UTIL\\",
       "D:\\FILES\\UTIL\\FILES.BBS", "FFE0000000000000", 0, 0},
      {"=A d:\\files\\util", 0, "\n=A   D:\\FILES\\UTIL\\", "D:\\FILES\\UTIL\\",
       "D:\\FILES\\UTIL\\FILES.BBS", "0020000000000000", 0, 0},
      {"X3 D:\\X", 0, "\n3    D:\\X\\", "D:\\X\\", "D:\\X\\FILES.BBS", "F000000000000000", 0, 0},
      {"A D:\\X", 'B', "\n=B   D:\\X\\", "D:\\X\\", "D:\\X\\FILES.BBS", "0010000000000000", 0, 0},
      {"9   D:\\X  trailing words", 0, "\n9    D:\\X\\", "D:\\X\\", "D:\\X\\FILES.BBS",
       "FFC0000000000000", 0, 0},
      {"A D:\\CD\\DISK1,Games,D:\\LISTS\\DISK1.LST,cd", 0, "\nA    D:\\CD\\DISK1\\",
       "D:\\CD\\DISK1\\", "D:\\LISTS\\DISK1.LST", "FFE0000000000000", 1, 0},
      {"A D:\\CD,x,d:\\l.lst,no", 0, "\nA    D:\\CD\\", "D:\\CD\\", "D:\\L.LST",
       "FFE0000000000000", 0, 0},
      {"A D:\\FILES\\NEW,x", 0, "\nA    D:\\FILES\\NEW\\", "D:\\FILES\\NEW\\",
       "D:\\FILES\\NEW\\FILES.BBS", "FFE0000000000000", 0, 0},
      {"A D:\\CD2,Disc,,cd", 0, "\nA    D:\\CD2\\", "D:\\CD2\\", "D:\\CD2\\FILES.BBS",
       "FFE0000000000000", 1, 0},
      {"A \x14" "D:\\NEWS", 0, "\nA    D:\\NEWS\\", "D:\\NEWS\\", "D:\\NEWS\\FILES.BBS",
       "FFE0000000000000", 0, 1},
      {"z D:\\", 0, "\nz    D:\\", "D:\\", "D:\\FILES.BBS", "FFFFFFFFFFFFFFFC", 0, 0},
  };
  for (const Case& c : cases) {
    // Without this, the repeated D:\X and D:\FILES\UTIL lines would merge into earlier entries and
    // keep their bits.
    free_fd_table();
    EXPECT_EQ(c.echo, load({{c.line, c.group}})) << c.line;
    ASSERT_EQ(1, FD_CNT) << c.line;
    const FD_ENTRY* e = FIRST_FD;
    EXPECT_EQ(c.path, e->DIR_PATH) << c.line;
    EXPECT_EQ(c.listing, e->LISTING_PATH) << c.line;
    EXPECT_EQ(c.bits, bits(e)) << c.line;
    EXPECT_EQ(c.cdrom, e->CDROM) << c.line;
    EXPECT_EQ(c.dc4, e->DC4_MARK) << c.line;
  }
}

TEST_F(DirTable, IgnoredLinesLoadNothingAndPrintNothing) {
  // Two of these have no letter or digit before the blank, and two have no path. In "A\tD:\X" the
  // tab does not end the access field, so the scan runs to the end of the line and finds no blank.
  // The complaints go to standard error, which is why the captured output stays empty.
  for (const char* line : {"!!! D:\\X", "A", "A   ", "A\tD:\\X", "==  D:\\X"}) {
    free_fd_table();
    EXPECT_EQ("", load({{line, 0}})) << line;
    EXPECT_EQ(0, FD_CNT) << line;
  }
}

TEST_F(DirTable, SamePathMergesAccessBits) {
  // The second spelling of each path differs in case or in its fields, yet must find the first
  // entry. The "=c" line names no listing and no CD mark, so the checks on G.LST and CDROM show
  // that merging leaves both as the first line set them.
  const std::string echo = load({{"5 D:\\F", 0}, {"=9 d:\\f", 0}, {"1 D:\\G,x,D:\\G.LST,CD", 0},
                                 {"=c D:\\G", 0}});
  EXPECT_EQ("\n5    D:\\F\\\n=9   D:\\F\\\n1    D:\\G\\\n=c   D:\\G\\", echo);
  ASSERT_EQ(2, FD_CNT);
  // '5' sets levels 0 to 5, FC in byte 0; "=9" adds level 9, which is 0x40 in byte 1.
  EXPECT_EQ("FC40000000000000", bits(FIRST_FD));
  const FD_ENTRY* g = FIRST_FD->NEXT;
  EXPECT_EQ(g, LAST_FD);
  EXPECT_EQ("C000000002000000", bits(g));  // levels 0, 1 and 38
  EXPECT_STREQ("D:\\G.LST", g->LISTING_PATH);
  EXPECT_EQ(1, g->CDROM);
}

TEST_F(DirTable, TooLongPathsAreRefusedWithTheLine) {
  const std::string dir59 = "D:\\" + std::string(56, 'P');       // 60 once normalised
  const std::string dir60 = "D:\\" + std::string(57, 'P');       // 61 once normalised
  const std::string dir50 = "D:\\" + std::string(47, 'Q');       // listing would be 60
  const std::string dir51 = "D:\\" + std::string(48, 'Q');       // listing would be 61
  const std::string list61 = "D:\\" + std::string(58, 'L');
  // dir59 brings a listing of its own because the default, 60 + 9 characters, would be refused. Of
  // the five lines only that one and dir50 fit, hence the count of 2 below.
  const std::string out = load({{"A " + dir60, 0}, {"A " + dir59 + ",x,D:\\L.LST", 0}, {"B " + dir51, 0},
                                {"B " + dir50, 0}, {"C D:\\Y,x," + list61, 0}});
  EXPECT_EQ("\nLine ignored, path longer than 60 characters: A " + dir60 + "\nA    " + dir59 +
                "\\" + "\nLine ignored, listing path longer than 60 characters: B " + dir51 +
                "\nB    " + dir50 + "\\" +
                "\nLine ignored, listing path longer than 60 characters: C D:\\Y,x," + list61,
            out);
  EXPECT_EQ(2, FD_CNT);
}

TEST_F(DirTable, AccessLevels) {
  struct Case { unsigned char c; int level; };
  const Case cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'Z', 35}, {'a', 36}, {'z', 61},
                        {0x7B, 62}, {0xFF, 62}, {':', 10}, {'@', 16}, {'[', 36}, {'`', 41}};
  for (const Case& c : cases) {
    FD_ENTRY e{};
    SET_PRIVEL_BITS(&e, c.c, '=');
    // Goes through all 64 bits, so a stray bit fails as surely as a missing one.
    for (int level = 0; level < 64; ++level) {
      const bool set = (e.PRIVEL_BITS[level / 8] & (0x80 >> (level % 8))) != 0;
      EXPECT_EQ(level == c.level, set) << static_cast<int>(c.c) << " level " << level;
    }
    FD_ENTRY all{};
    SET_PRIVEL_BITS(&all, c.c, 'A');
    int count = 0;
    for (uint8_t b : all.PRIVEL_BITS) count += __builtin_popcount(b);
    // Levels start at 0, so a character of level n sets n + 1 bits: one for '0', 63 for 0xFF.
    EXPECT_EQ(c.level + 1, count) << static_cast<int>(c.c);
  }
  FD_ENTRY none{};
  // '/' is 0x2F, just below '0', and so the nearest character without a level; the entry must stay
  // untouched.
  SET_PRIVEL_BITS(&none, '/', 'A');
  for (uint8_t b : none.PRIVEL_BITS) EXPECT_EQ(0, b);
}

}  // namespace
