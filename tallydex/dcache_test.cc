/*
 * Tests the directory cache's lookup by filling DIR_TABLE directly, with no directory search. The
 * cases check the result, where DC_PTR ends up and the hit and miss counts, first on small traced
 * examples and then against a plain scan on random names. Table, pointer and counters are globals,
 * so each test starts with fill, which resets them.
 */
#include "tallydex/dcache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace tallydex;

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
    // dcache_index covers only DC_CNT entries, so the count is set before it.
    DC_CNT = static_cast<int16_t>(count);
    dcache_index();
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

// A lookup starts ten entries back and, below zero, goes round to count + pointer - 1. For 100
// entries and pointer 3 that is -7, then 92; for 5 and 0 it is -10, then -6, which is raised to 0.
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
  // The count is still 100, so the lookup would not rebuild the hash by itself and would miss the
  // new names.
  dcache_index();
  // The search starts at 40 and meets 60 first; from 75 it starts at 65, finds nothing up to the
  // end and comes round to 20.
  DC_PTR = 50;
  EXPECT_EQ(1, DCACHE_LOOKUP("SAME"));
  EXPECT_EQ(60, DC_PTR);
  DC_PTR = 75;
  EXPECT_EQ(1, DCACHE_LOOKUP("SAME"));
  EXPECT_EQ(20, DC_PTR);
}

// The lookup as a scan over the whole cache from the pointer: the entry it
// must agree with.
int scan(const char* name, int16_t* ptr) {
  // The same start rule as in DCACHE_LOOKUP; the two have to change together.
  int16_t p = static_cast<int16_t>(*ptr - 10);
  if (p < 0) p = static_cast<int16_t>(DC_CNT + p - 1);
  if (p < 0) p = 0;
  *ptr = p;
  for (int16_t n = 0; n < DC_CNT; ++n) {
    const int16_t i = static_cast<int16_t>((p + n) % DC_CNT);
    if (strcmp(DIR_TABLE[i].FILE_NAME, name) == 0) {
      *ptr = i;
      return 1;
    }
  }
  return 0;
}

TEST_F(DcacheTest, AgreesWithAScanOnFullCachesWithRepeatedNames) {
  std::mt19937 rng(7);
  for (int count : {1, 2, 11, 500, int{kDcacheSize}}) {
    fill(count);
    // Few distinct names, so that most appear several times.
    const int names = count / 3 + 1;
    for (int i = 0; i < count; ++i)
      snprintf(DIR_TABLE[i].FILE_NAME, sizeof DIR_TABLE[i].FILE_NAME, "F%u.ZIP",
               static_cast<unsigned>(rng() % names));
    dcache_index();
    int16_t expected_ptr = 0;
    for (int k = 0; k < 3000; ++k) {
      char name[16];
      // Two of the names drawn are never in the table, so misses are compared too: 500 entries use
      // F0 to F166, and F167 and F168 are absent.
      snprintf(name, sizeof name, "F%u.ZIP", static_cast<unsigned>(rng() % (names + 2)));
      // Every seventh lookup starts both sides from a new random place; the others carry on from
      // where the last one ended.
      if (k % 7 == 0) expected_ptr = DC_PTR = static_cast<int16_t>(rng() % count);
      const int expected = scan(name, &expected_ptr);
      ASSERT_EQ(expected, DCACHE_LOOKUP(name)) << count << " " << name;
      ASSERT_EQ(expected_ptr, DC_PTR) << count << " " << name;
    }
  }
}

TEST_F(DcacheTest, ShrunkenCacheForgetsWhatItHeld) {
  fill(100);
  // N70 is still in the table, but the count no longer matches the indexed one, so the lookup
  // rebuilds the hash over the first 40 entries.
  DC_CNT = 40;
  EXPECT_EQ(0, DCACHE_LOOKUP("N70"));
  EXPECT_EQ(1, DCACHE_LOOKUP("N30"));
  EXPECT_EQ(30, DC_PTR);
}

}  // namespace
