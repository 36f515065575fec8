#include "tallydex/filerec.h"

#include <gtest/gtest.h>

namespace {

TEST(FnHash, CheckValues) {
  EXPECT_EQ(4, FN_HASH("ABC"));
  EXPECT_EQ(0x3E51, CRC_REG_HI);
  EXPECT_EQ(0xFADB, CRC_REG_LO);
  EXPECT_EQ(4, FN_HASH("ABC.ZIP"));
  EXPECT_EQ(4, FN_HASH("ABC.TXT"));
  EXPECT_EQ(1, FN_HASH("A"));
  EXPECT_EQ(2, FN_HASH(""));
  EXPECT_EQ(2, FN_HASH(".ZIP"));
}

TEST(FileRec, LittleEndianHelpers) {
  uint8_t buf[6] = {};
  PUT_U32(buf + 1, 0x12345678u);
  EXPECT_EQ(0x78, buf[1]);
  EXPECT_EQ(0x12, buf[4]);
  EXPECT_EQ(0x12345678u, GET_U32(buf + 1));
  PUT_U16(buf, 1993);
  EXPECT_EQ(1993, GET_U16(buf));
}

}  // namespace
