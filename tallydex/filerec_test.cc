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

}  // namespace
