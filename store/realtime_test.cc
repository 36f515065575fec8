#include <gtest/gtest.h>

#include "platform/clock.h"
#include "store/orda.h"

using namespace orda;

namespace {

class RealTimeTest : public ::testing::Test {
 protected:
  void TearDown() override { clk::use_real(); }
};

TEST_F(RealTimeTest, CentisecondsSinceMidnight) {
  clk::use_virtual(((1 * 60 + 2) * 60 + 3) * 1000 + 40);  // 01:02:03.04
  uint32_t now = 0;
  REAL_TIME(&now);
  EXPECT_EQ(372304u, now);
}

TEST_F(RealTimeTest, ElapsedAcrossMidnight) {
  const uint64_t day_ms = 24ull * 3600 * 1000;
  clk::use_virtual(day_ms - 5000);  // 23:59:55.00
  uint32_t start = 0;
  REAL_TIME(&start);
  EXPECT_EQ(0u, ELAPSED(start));
  clk::advance_ms(2500);
  EXPECT_EQ(250u, ELAPSED(start));
  clk::advance_ms(7500);  // 00:00:05.00 the next day
  EXPECT_EQ(1000u, ELAPSED(start));
  // A start that is no time of day at all still gives an answer at once.
  EXPECT_LT(ELAPSED(0xFFFFFFFFu), 8640000u);
}

}  // namespace
