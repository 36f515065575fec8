/*
 * Checks line reading through real scratch files, and STRIP_NL directly on byte buffers. The
 * reading tests hand raw bytes to lines_of, which collects each result with its text up to the
 * closing -1, so the wanted lists also fix where the file ends.
 */
#include "tallydex/textfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"

using namespace tallydex;

using namespace std::string_literals;

namespace {

// Reads a file of the given bytes with FGETS_P and returns (result, text)
// for every call up to the first -1.
std::vector<std::pair<int, std::string>> lines_of(const std::string& bytes, int size = 512) {
  test_support::ScratchDir dir("tdx-text");
  const std::string host = dir / "LIST.TXT";
  test_support::write_file(host, bytes);
  std::string dos = host;
  // text_open takes a DOS path, so the host path's slashes are turned round.
  for (char& c : dos)
    if (c == '/') c = '\\';
  std::vector<std::pair<int, std::string>> got;
  TEXT_FILE* f = text_open(dos.c_str());
  EXPECT_NE(nullptr, f);
  if (f != nullptr) {
    std::vector<char> buf(static_cast<size_t>(size));
    for (;;) {
      int16_t n = FGETS_P(buf.data(), size, f);
      got.emplace_back(n, buf.data());
      // The bound ends the loop should -1 never come; the longest list wanted here has 3001
      // entries.
      if (n == -1 || got.size() > 5000) break;
    }
    // The end must hold: a further call after the first -1 gives -1 again.
    EXPECT_EQ(-1, FGETS_P(buf.data(), size, f));
    text_close(f);
  }
  return got;
}

using Lines = std::vector<std::pair<int, std::string>>;

TEST(TextFile, LinesCutAtLineEnds) {
  EXPECT_EQ((Lines{{3, "ABC"}, {0, ""}, {3, "DEF"}, {2, "GH"}, {-1, ""}}),
            lines_of("ABC\r\n\r\nDEF\nGH"));
  // The CR hides "B" but the whole line is consumed up to its LF; the s suffix keeps the NUL,
  // which makes the next line empty.
  EXPECT_EQ((Lines{{1, "A"}, {0, ""}, {-1, ""}}), lines_of("A\rB\n\0C\n"s));
  EXPECT_EQ((Lines{{-1, ""}}), lines_of(""));
}

TEST(TextFile, CtrlZAtTheStartOfALineEndsTheFile) {
  EXPECT_EQ((Lines{{-1, ""}}), lines_of("\x1a" "BB=D:\\X\n"));
  EXPECT_EQ((Lines{{3, "ABC"}, {-1, ""}}), lines_of("ABC\n\x1aMORE\nLINES\n"));
  EXPECT_EQ((Lines{{4, "A\x1a" "BC"}, {-1, ""}}), lines_of("A\x1a" "BC\n"));
}

TEST(TextFile, LongLinesComeBackInPieces) {
  const std::string long_line(1200, 'x');
  const Lines got = lines_of(long_line + "\r\nEND\n");
  ASSERT_EQ(5u, got.size());
  // A call takes at most 512 - 5 = 507 characters, so 1200 come back as 507, 507 and 186.
  EXPECT_EQ(507, got[0].first);
  EXPECT_EQ(507, got[1].first);
  EXPECT_EQ(186, got[2].first);
  EXPECT_EQ((std::pair<int, std::string>{3, "END"}), got[3]);
  // A line of exactly 507 characters leaves its line end as an empty line.
  EXPECT_EQ((Lines{{507, std::string(507, 'y')}, {0, ""}, {1, "Z"}, {-1, ""}}),
            lines_of(std::string(507, 'y') + "\nZ\n"));
}

TEST(TextFile, LinesAcrossReadBlocks) {
  std::string bytes;
  Lines want;
  // The lines add up to more than two blocks of 32768 bytes, and their varying lengths let a block
  // end inside a line.
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "LINE" + std::to_string(i) + std::string(static_cast<size_t>(i % 37), '.');
    bytes += line + "\r\n";
    want.emplace_back(static_cast<int>(line.size()), line);
  }
  want.emplace_back(-1, "");
  EXPECT_EQ(want, lines_of(bytes));
}

TEST(TextFile, StripNlCutsAtTheFirstEndOrTheLimit) {
  struct Case {
    std::string bytes;
    int size;
    std::string kept;
  };
  const Case cases[] = {
      {"ABCDEFG", 5, "ABCD"},       {"AB\r\nC", 6, "AB"},       {"AB\nC\rD", 8, "AB"},
      {"ABC\rD\nE", 8, "ABC"},    {std::string("AB\0C\n", 5), 6, "AB"},
      {"ABC", 4, "ABC"},            {"ABC\n", 3, "AB"},          {"\nABC", 5, ""},
      {"ABC", 1, ""},               {"ABC", 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> buf(c.bytes.begin(), c.bytes.end());
    // The spare zero byte gives STRIP_NL room for its terminator: "ABC" with size 4 is cut at
    // index 3, one past the text.
    buf.resize(std::max<size_t>(buf.size(), 1) + 1, '\0');
    EXPECT_EQ(static_cast<int>(c.kept.size()), STRIP_NL(buf.data(), c.size)) << c.bytes;
    EXPECT_EQ(c.kept, std::string(buf.data())) << c.bytes;
  }
}

TEST(TextFile, MissingFileDoesNotOpen) {
  EXPECT_EQ(nullptr, text_open("\\tmp\\no-such-dir-tdx\\FILES.BBS"));
}

}  // namespace
