#include <string>

#include "testsupport/driver_fixture.h"

using namespace torvell;

namespace {

using Rings = DriverTest;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 256);
  return s;
}

// A line that takes bytes only while it is ready.
class SlowLine : public line::MemoryLine {
 public:
  bool ready_to_send() override { return ready; }
  bool ready = true;
};

TEST_F(Rings, EmptyReceiveRingGivesNullAndChangesNothing) {
  start_driver(1);
  DRIVER.INCOM_CHAR[0] = 'q';
  EXPECT_EQ(INCOM(), nullptr);
  EXPECT_EQ(DRIVER.SIN_OUT, 0);
  EXPECT_EQ(DRIVER.SIN_IN, 0);
  EXPECT_EQ(DRIVER.INCOM_CHAR[0], 'q');
}

TEST_F(Rings, Returns1023UnreadBytesInOrder) {
  line::MemoryLine* line = start_driver(1);
  // Part-way round, so that the ring wraps.
  DRIVER.SIN_IN = DRIVER.SIN_OUT = 1000;
  const std::string bytes = pattern(1023);
  line->feed(bytes);
  run_ms(10);
  ASSERT_TRUE(line->incoming.empty());
  std::string got;
  while (char* in = INCOM()) {
    got += in[0];
    EXPECT_EQ(in[1], 0);
  }
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(DRIVER.SIN_OVERRUNS, 0u);
}

TEST_F(Rings, ByteThatFindsTheReceiveRingFullIsCountedNotWrapped) {
  line::MemoryLine* line = start_driver(1);
  const std::string bytes = pattern(1030);
  line->feed(bytes);
  run_ms(10);
  EXPECT_EQ(DRIVER.SIN_OVERRUNS, 7u);
  std::string got;
  while (char* in = INCOM()) got += in[0];
  EXPECT_EQ(got, bytes.substr(0, 1023));
  // With room again, reception goes on.
  line->feed("Z");
  run_ms(1);
  char* in = INCOM();
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in[0], 'Z');
}

TEST_F(Rings, FullTransmitRingWaitsForTheLine) {
  SlowLine* line = start_driver<SlowLine>(1);
  line->ready = false;
  const std::string bytes = pattern(1500);
  // The line takes bytes again 50 ms into the wait.
  uint64_t ready_at = clk::now_ms() + 50;
  pc::set_idle_callback([&] {
    if (clk::now_ms() >= ready_at) line->ready = true;
  });
  for (char c : bytes) STORE_SOUT_BUFFER(static_cast<uint8_t>(c));
  EXPECT_GE(clk::now_ms(), ready_at);
  run_ms(10);
  EXPECT_EQ(line->sent, bytes);
  EXPECT_EQ(DRIVER.SOUT_DROPPED, 0u);
}

TEST_F(Rings, FullTransmitRingGivesUpWhenTheCarrierGoes) {
  SlowLine* line = start_driver<SlowLine>(1);
  line->ready = false;
  uint64_t lost_at = clk::now_ms() + 50;
  pc::set_idle_callback([&] {
    if (clk::now_ms() >= lost_at) line->carrier_on = false;
    // A driver that kept waiting would hang the test: free the line late.
    if (clk::now_ms() >= lost_at + 10000) line->ready = true;
  });
  // THR and the shift register hold two bytes, the ring 1023.
  for (int i = 0; i < 1025; ++i) STORE_SOUT_BUFFER('a');
  EXPECT_EQ(DRIVER.SOUT_DROPPED, 0u);
  for (int i = 0; i < 3; ++i) STORE_SOUT_BUFFER('b');
  EXPECT_EQ(DRIVER.SOUT_DROPPED, 3u);
  EXPECT_GE(clk::now_ms(), lost_at);
  EXPECT_LT(clk::now_ms(), lost_at + 100);
  // The queued bytes are still there for the line.
  line->ready = true;
  run_ms(10);
  EXPECT_EQ(line->sent, std::string(1025, 'a'));
}

TEST_F(Rings, FullTransmitRingThatDoesNotMoveDropsAfterASecond) {
  SlowLine* line = start_driver<SlowLine>(1);
  line->ready = false;
  // Never freed by the driver itself: a wait that did not end would hang
  // until this late release, and the times below would show it.
  pc::set_idle_callback([&] {
    if (clk::now_ms() >= 100000) line->ready = true;
  });
  // THR and the shift register hold two bytes, the ring 1023.
  for (int i = 0; i < 1025; ++i) STORE_SOUT_BUFFER('a');
  uint64_t full_at = clk::now_ms();
  STORE_SOUT_BUFFER('b');
  EXPECT_EQ(DRIVER.SOUT_DROPPED, 1u);
  EXPECT_EQ(clk::now_ms() - full_at, SOUT_STALL_MS);
  // Until the ring moves, every further byte goes at once.
  for (int i = 0; i < 500; ++i) STORE_SOUT_BUFFER('c');
  EXPECT_EQ(DRIVER.SOUT_DROPPED, 501u);
  EXPECT_EQ(clk::now_ms() - full_at, SOUT_STALL_MS);
  // The line takes bytes again: what was queued goes out, and bytes queue
  // as before.
  line->ready = true;
  run_ms(1);
  STORE_SOUT_BUFFER('d');
  run_ms(10);
  EXPECT_EQ(line->sent, std::string(1025, 'a') + "d");
  EXPECT_EQ(DRIVER.SOUT_DROPPED, 501u);
}

// A line that takes one byte every 600 ms.
class TrickleLine : public line::MemoryLine {
 public:
  bool ready_to_send() override { return clk::now_ms() >= next_at; }
  void send(uint8_t byte) override {
    MemoryLine::send(byte);
    next_at = clk::now_ms() + 600;
  }
  uint64_t next_at = 0;
};

TEST_F(Rings, FullTransmitRingThatMovesSlowlyLosesNothing) {
  TrickleLine* line = start_driver<TrickleLine>(1);
  const std::string bytes = pattern(1030);
  for (char c : bytes) STORE_SOUT_BUFFER(static_cast<uint8_t>(c));
  EXPECT_EQ(DRIVER.SOUT_DROPPED, 0u);
  run_ms(1030 * 600);
  EXPECT_EQ(line->sent, bytes);
}

}  // namespace
