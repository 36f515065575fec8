/*
 * Checks the command-line parsers through their public functions, with tables of arguments and
 * expected results. The cases sit mainly at the edges: missing parts, characters out of range,
 * numbers that wrap, and paths just within and just over BIPATH_MAX.
 */
#include "torvell/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace torvell;

namespace {

// One argument and what parse_port makes of it. The zeros in rows with ok false are fillers that
// are not compared, as are base and irq where their flag is false.
struct PortCase {
  const char* arg;
  bool ok;
  int com;
  bool has_base;
  uint16_t base;
  bool has_irq;
  uint16_t irq;
};

TEST(ParsePort, Forms) {
  const std::vector<PortCase> cases = {
      {"1", true, 1, false, 0, false, 0},
      {"4", true, 4, false, 0, false, 0},
      {"2:02F8:3", true, 2, true, 0x2F8, true, 3},
      // The seventh character is '5', not a colon: no IRQ.
      {"2:2F8:5", true, 2, true, 0x2F8, false, 0},
      {"3:2e8", true, 3, true, 0x2E8, false, 0},
      {"3:0x2E8", true, 3, true, 0x2E8, false, 0},
      {"2:03E8:5", true, 2, true, 0x3E8, true, 5},
      {"1:03F8:0", true, 1, true, 0x3F8, true, 0},
      {"1:03F8:7", true, 1, true, 0x3F8, true, 7},
      {"1:123456", true, 1, true, 0x3456, false, 0},
      {"1x", true, 1, false, 0, false, 0},
      {"0", false, 0, false, 0, false, 0},
      {"5", false, 0, false, 0, false, 0},
      {"", false, 0, false, 0, false, 0},
      {"COM1", false, 0, false, 0, false, 0},
      {"1:", false, 0, false, 0, false, 0},
      {"1:G3F8", false, 0, false, 0, false, 0},
      {"1:03F8:8", false, 0, false, 0, false, 0},
      {"1:03F8:", false, 0, false, 0, false, 0},
      {"1:03F8:x", false, 0, false, 0, false, 0},
  };
  for (const PortCase& c : cases) {
    // Names the argument in the failure message, since the rows share the same assertions.
    SCOPED_TRACE(c.arg);
    PORT_ARG port;
    std::string reason;
    ASSERT_EQ(parse_port(c.arg, &port, &reason), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    EXPECT_EQ(port.COM, c.com);
    EXPECT_EQ(port.HAS_BASE, c.has_base);
    if (c.has_base) {
      EXPECT_EQ(port.BASE, c.base);
    }
    EXPECT_EQ(port.HAS_IRQ, c.has_irq);
    if (c.has_irq) {
      EXPECT_EQ(port.IRQ, c.irq);
    }
  }
}

TEST(ParseBaud, DecimalWith32Bits) {
  EXPECT_EQ(parse_baud("2400"), 2400u);
  EXPECT_EQ(parse_baud("  115200"), 115200u);
  EXPECT_EQ(parse_baud("+9600bps"), 9600u);
  EXPECT_EQ(parse_baud("fast"), 0u);
  EXPECT_EQ(parse_baud(""), 0u);
  EXPECT_EQ(parse_baud("-300"), 0u - 300u);
}

TEST(MakeBipath, EndsInBackslashInUpperCase) {
  struct Case {
    const char* arg;
    const char* bipath;
  };
  for (const Case& c : {Case{"d:\\bimodem", "D:\\BIMODEM\\"}, Case{"D:\\BIMODEM\\", "D:\\BIMODEM\\"},
                        Case{"", "\\"}, Case{"bi", "BI\\"}}) {
    std::string bipath, reason;
    ASSERT_TRUE(make_bipath(c.arg, &bipath, &reason)) << c.arg;
    EXPECT_EQ(bipath, c.bipath);
  }
}

TEST(MakeBipath, RefusesWhatTheFileNamesCannotHold) {
  std::string bipath, reason;
  // 67 letters plus the appended backslash make exactly the 68 allowed.
  std::string longest(BIPATH_MAX - 1, 'a');
  EXPECT_TRUE(make_bipath(longest.c_str(), &bipath, &reason));
  EXPECT_EQ(bipath.size(), static_cast<size_t>(BIPATH_MAX));
  // Also 68 characters, but already ending in a backslash, so nothing is appended.
  EXPECT_TRUE(make_bipath((longest + "\\").c_str(), &bipath, &reason));
  // 68 letters would fit by themselves; the appended backslash makes 69 and the path is refused.
  EXPECT_FALSE(make_bipath((longest + "a").c_str(), &bipath, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(make_bipath(std::string(500, 'a').c_str(), &bipath, &reason));
}

}  // namespace
