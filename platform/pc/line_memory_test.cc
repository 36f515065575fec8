/*
 * Checks the in-memory line through the emulated COM1 registers: a test scripts or inspects the
 * MemoryLine while port reads and writes act as the program would.
 */
#include "platform/pc/line.h"

#include <gtest/gtest.h>

#include "platform/pc/pc.h"

namespace line {
namespace {

constexpr uint16_t kCom1 = 0x3F8;

class MemoryLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::reset();
    auto l = std::make_unique<MemoryLine>();
    line_ = l.get();
    pc::attach(1, std::move(l));
  }
  void TearDown() override { pc::reset(); }
  MemoryLine* line_;
};

TEST_F(MemoryLineTest, ScriptedBytesArriveInOrderAndSentBytesCollect) {
  line_->feed(std::string("a\0\xff", 3));
  std::string got;
  // Five polls for three bytes: the last two must find the data-ready bit off.
  for (int i = 0; i < 5; ++i)
    if (pc::inp(kCom1 + 5) & 0x01) got.push_back(char(pc::inp(kCom1)));
  EXPECT_EQ(got, std::string("a\0\xff", 3));
  EXPECT_TRUE(line_->incoming.empty());
  pc::outp(kCom1, 'O');
  pc::outp(kCom1, 'K');
  EXPECT_EQ(line_->sent, "OK");
}

TEST_F(MemoryLineTest, CarrierFlagShowsInModemStatus) {
  EXPECT_EQ(pc::inp(kCom1 + 6) & 0x80, 0x80);
  line_->carrier_on = false;
  // 0x08 says that carrier changed and is cleared by the read, so the second read shows only CTS
  // and DSR.
  EXPECT_EQ(pc::inp(kCom1 + 6), 0x30 | 0x08);
  EXPECT_EQ(pc::inp(kCom1 + 6), 0x30);
}

TEST_F(MemoryLineTest, SettingsAndModemOutputsReachTheLine) {
  // 0x80 turns the first two ports into the divisor: 115200 / 48 = 2400.
  pc::outp(kCom1 + 3, 0x80);
  pc::outp(kCom1 + 1, 0);
  pc::outp(kCom1, 48);
  pc::outp(kCom1 + 3, 0x03);
  EXPECT_EQ(line_->rate, 2400u);
  EXPECT_EQ(line_->lcr, 0x03);
  pc::outp(kCom1 + 4, 0x0B);
  EXPECT_TRUE(line_->dtr);
  EXPECT_TRUE(line_->rts);
  pc::outp(kCom1 + 4, 0x0A);
  EXPECT_FALSE(line_->dtr);
  EXPECT_TRUE(line_->rts);
}

}  // namespace
}  // namespace line
