/*
 * Checks the probe walk against worked paths, for full coverage of a prime-sized table, and for an
 * end when 16-bit wrapping disturbs the cycle.
 */
#include "storecheck/probe.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "testsupport/check_values.h"

namespace storecheck {
namespace {

std::vector<uint16_t> first_values(uint16_t crc, uint16_t size, int count) {
  Probe p(crc, size);
  std::vector<uint16_t> v{p.value()};
  while (static_cast<int>(v.size()) < count && p.next()) v.push_back(p.value());
  return v;
}

TEST(Probe, WorkedSequences) {
  for (const auto& c : check_values::kProbePaths)
    EXPECT_EQ(first_values(c.crc, c.size, int(c.first.size())), c.first) << c.crc;
}

TEST(Probe, VisitsEverySlotOnceThenStops) {
  Probe p(0xBEEF, 503);
  std::set<uint16_t> seen{p.value()};
  int steps = 0;
  while (p.next()) {
    seen.insert(p.value());
    ++steps;
  }
  // 503 is prime, so the walk returns to its start only on step 503; that call gives false and
  // goes uncounted.
  EXPECT_EQ(steps, 502);
  EXPECT_EQ(seen.size(), 503u);
}

TEST(Probe, EndsAfterAtMostSizeSteps) {
  // Step 255 from 65400 passes 65535 at once.
  Probe p(65400, 65521);
  uint32_t steps = 0;
  while (p.next()) ++steps;
  EXPECT_LT(steps, 65521u);
}

}  // namespace
}  // namespace storecheck
