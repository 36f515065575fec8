/*
 * Exercises waits, the idle hook and the time of day, mostly on the virtual clock, where results
 * are exact. The clock, hook and counters are shared by the whole process, so the fixture resets
 * them before a test and returns to the real clock after it.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::use_virtual(0);
    clk::reset_wait_counters();
    clk::set_idle_hook(nullptr);
    hook_calls = 0;
  }
  void TearDown() override {
    clk::set_idle_hook(nullptr);
    clk::use_real();
  }
  static int hook_calls;
  // Static because IdleHook is a plain function pointer and cannot carry an object.
  static void count_hook() { hook_calls++; }
};
int VirtualClock::hook_calls = 0;

TEST_F(VirtualClock, LongSleepReturnsAtOnceAndMovesTheClock) {
  clk::sleep_s(550);
  EXPECT_EQ(clk::now_ms(), 550000u);
  EXPECT_EQ(clk::waited_ms(), 550000u);
  EXPECT_EQ(clk::wait_count(), 1u);
  clk::delay_ms(750);
  EXPECT_EQ(clk::now_ms(), 550750u);
  EXPECT_EQ(clk::wait_count(), 2u);
}

// The hook runs once on entry and once per millisecond, which makes 26 calls here.
TEST_F(VirtualClock, IdleHookRunsEveryVirtualMillisecond) {
  clk::set_idle_hook(count_hook);
  clk::delay_ms(25);
  EXPECT_GE(hook_calls, 25);
  EXPECT_LE(hook_calls, 26);
}

TEST_F(VirtualClock, MicrosecondDelaysAddUpToWholeMilliseconds) {
  clk::set_idle_hook(count_hook);
  for (int i = 0; i < 9; ++i) clk::delay_us(300);
  // The 700 microseconds left over are carried, so the tenth wait of 300 completes the third
  // millisecond.
  EXPECT_EQ(clk::now_ms(), 2u);  // 2.7 ms
  EXPECT_EQ(clk::waited_ms(), 2u);
  EXPECT_EQ(clk::wait_count(), 9u);
  EXPECT_GE(hook_calls, 9);  // each short wait calls it once
  clk::delay_us(300);
  EXPECT_EQ(clk::now_ms(), 3u);
  clk::delay_ms(5);
  EXPECT_EQ(clk::now_ms(), 8u);
  EXPECT_EQ(clk::waited_ms(), 8u);
}

TEST_F(VirtualClock, TimeOfDayFollowsVirtualTime) {
  clk::use_virtual(((13 * 60 + 45) * 60 + 7) * 1000u + 560);
  clk::TimeOfDay t = clk::time_of_day();
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second, 7);
  EXPECT_EQ(t.hundredths, 56);
  // 13:45:07 plus 11 hours is 24:45:07, which wraps to 00:45:07 because the time is taken modulo
  // one day.
  clk::sleep_s(11 * 3600);  // past midnight
  t = clk::time_of_day();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 45);
}

TEST_F(VirtualClock, AdvanceMovesTimeWithoutCountingAWait) {
  clk::advance_ms(1234);
  EXPECT_EQ(clk::now_ms(), 1234u);
  EXPECT_EQ(clk::wait_count(), 0u);
}

TEST(RealClock, ShortDelayCallsTheHookAndCounts) {
  static int calls = 0;
  clk::use_real();
  clk::reset_wait_counters();
  clk::set_idle_hook([] { calls++; });
  clk::delay_ms(2);
  clk::set_idle_hook(nullptr);
  EXPECT_GE(calls, 2);
  EXPECT_EQ(clk::wait_count(), 1u);
  // Exact even on the real clock: the counter adds the time asked for, not the time that passed.
  EXPECT_EQ(clk::waited_ms(), 2u);
  clk::TimeOfDay t = clk::time_of_day();
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.hundredths, 100);
}

}  // namespace
