/*
 * Stores numbers at odd and even offsets, then checks single bytes, untouched neighbours and the
 * values read back.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(LittleEndian, LowByteFirstAtAnyAlignment) {
  uint8_t buf[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  le::put32(buf + 1, 0x12345678u);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(buf[1], 0x78);
  EXPECT_EQ(buf[2], 0x56);
  EXPECT_EQ(buf[3], 0x34);
  EXPECT_EQ(buf[4], 0x12);
  EXPECT_EQ(buf[5], 0xEE);
  EXPECT_EQ(le::get32(buf + 1), 0x12345678u);
  // 1993 is 0x07C9, so 0xC9 comes first; buf[4] must still hold the top byte of the earlier put32.
  le::put16(buf + 5, 1993);
  EXPECT_EQ(buf[5], 0xC9);
  EXPECT_EQ(buf[6], 0x07);
  EXPECT_EQ(le::get16(buf + 5), 1993);
  EXPECT_EQ(buf[4], 0x12);
}

TEST(LittleEndian, HighBitsSurvive) {
  uint8_t buf[4];
  le::put32(buf, 0xFFFFFFFEu);
  EXPECT_EQ(le::get32(buf), 0xFFFFFFFEu);
  le::put16(buf, 0x8001);
  EXPECT_EQ(le::get16(buf), 0x8001);
}

}  // namespace
