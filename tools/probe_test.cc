/*
 * Checks the order in which Probe visits slots, where it stops and how its 16-bit arithmetic
 * wraps. A Probe has its first value on construction, and next() moves to the following one or
 * returns false.
 */
#include "tools/probe.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace orda_tool {
namespace {

std::vector<uint16_t> first_values(uint16_t crc, uint16_t size, int count) {
  Probe p(crc, size);
  std::vector<uint16_t> v{p.value()};
  while (static_cast<int>(v.size()) < count && p.next()) v.push_back(p.value());
  return v;
}

TEST(Probe, WorkedSequences) {
  // 0x3994 is 14740, and 14740 mod 503 = 153. The high byte 0x39 gives a step of 57, so 495 + 57 =
  // 552 comes back as 49. A high byte of 0 gives a step of 1.
  EXPECT_EQ(first_values(0x3994, 503, 8), (std::vector<uint16_t>{153, 210, 267, 324, 381, 438, 495, 49}));
  EXPECT_EQ(first_values(0x007A, 503, 3), (std::vector<uint16_t>{122, 123, 124}));
}

TEST(Probe, VisitsEverySlotOnceThenStops) {
  Probe p(0xBEEF, 503);
  std::set<uint16_t> seen{p.value()};
  int steps = 0;
  while (p.next()) {
    seen.insert(p.value());
    ++steps;
  }
  EXPECT_EQ(steps, 502);
  EXPECT_EQ(seen.size(), 503u);
}

TEST(Probe, SixteenBitWrapAtTheLargestSize) {
  // First value 65400 needs CRC 65400 itself; its high byte is 255, so the
  // step is 255: 65400 + 255 wraps to 119, not 65655 mod 65521 = 134.
  Probe p(65400, 65521);
  ASSERT_EQ(p.value(), 65400);
  ASSERT_TRUE(p.next());
  EXPECT_EQ(p.value(), 119);
}

TEST(Probe, EndsAfterAtMostSizeSteps) {
  Probe p(65400, 65521);
  uint32_t steps = 0;
  while (p.next()) ++steps;
  EXPECT_LT(steps, 65521u);
}

}  // namespace
}  // namespace orda_tool
