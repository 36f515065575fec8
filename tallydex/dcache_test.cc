#include "tallydex/dcache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A cache of count entries named N0..N(count-1).
class DcacheTest : public ::testing::Test {
 protected:
  void fill(int count) {
    for (int i = 0; i < count; ++i) {
      snprintf(DIR_TABLE[i].FILE_NAME, sizeof DIR_TABLE[i].FILE_NAME, "N%d", i);
      DIR_TABLE[i].FILE_SIZE = i;
      DIR_TABLE[i].FILE_DATE = 0x1A21;
    }
    DC_CNT = static_cast<int16_t>(count);
    DC_PTR = 0;
    CACHE_HIT_COUNT = 0;
    CACHE_MISS_COUNT = 0;
  }
};

TEST_F(DcacheTest, EmptyCacheCountsNothing) {
  fill(0);
  EXPECT_EQ(0, DCACHE_LOOKUP("N0"));
  EXPECT_EQ(0, CACHE_HIT_COUNT);
  EXPECT_EQ(0, CACHE_MISS_COUNT);
}

TEST_F(DcacheTest, MissLeavesPointerAtTheStart) {
  struct Case { int count, ptr, start; };
  const Case cases[] = {{100, 3, 92}, {100, 50, 40}, {5, 0, 0}, {100, 10, 0}, {100, 9, 98},
                        {12, 1, 2}};
  for (const Case& c : cases) {
    fill(c.count);
    DC_PTR = static_cast<int16_t>(c.ptr);
    EXPECT_EQ(0, DCACHE_LOOKUP("MISSING"));
    EXPECT_EQ(c.start, DC_PTR) << c.count << " " << c.ptr;
    EXPECT_EQ(1, CACHE_MISS_COUNT);
  }
}

TEST_F(DcacheTest, HitLeavesPointerOnTheEntry) {
  fill(100);
  EXPECT_EQ(1, DCACHE_LOOKUP("N7"));
  EXPECT_EQ(7, DC_PTR);
  EXPECT_EQ(1, DCACHE_LOOKUP("N95"));  // from 96 on, round the end to 95
  EXPECT_EQ(95, DC_PTR);
  EXPECT_EQ(0, DCACHE_LOOKUP("n95"));  // case matters
  EXPECT_EQ(2, CACHE_HIT_COUNT);
  EXPECT_EQ(1, CACHE_MISS_COUNT);
}

TEST_F(DcacheTest, FirstMatchFromTheStartWins) {
  // Two host files whose names read alike: which one is found depends on
  // where the search starts.
  fill(100);
  snprintf(DIR_TABLE[20].FILE_NAME, sizeof DIR_TABLE[20].FILE_NAME, "SAME");
  snprintf(DIR_TABLE[60].FILE_NAME, sizeof DIR_TABLE[60].FILE_NAME, "SAME");
  DC_PTR = 50;
  EXPECT_EQ(1, DCACHE_LOOKUP("SAME"));
  EXPECT_EQ(60, DC_PTR);
  DC_PTR = 75;
  EXPECT_EQ(1, DCACHE_LOOKUP("SAME"));
  EXPECT_EQ(20, DC_PTR);
}

}  // namespace
