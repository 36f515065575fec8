#include "tallydex/filerec.h"

#include <gtest/gtest.h>

#include "testsupport/check_values.h"

namespace {

TEST(FnHash, CheckValues) {
  for (const auto& c : check_values::kNameCrc32s) {
    EXPECT_EQ(c.database, FN_HASH(c.name)) << c.name;
    EXPECT_EQ(uint16_t(c.reg >> 16), CRC_REG_HI) << c.name;
    EXPECT_EQ(uint16_t(c.reg), CRC_REG_LO) << c.name;
  }
  // Only the base name counts.
  EXPECT_EQ(4, FN_HASH("ABC.ZIP"));
  EXPECT_EQ(4, FN_HASH("ABC.TXT"));
  EXPECT_EQ(2, FN_HASH(".ZIP"));
}

}  // namespace
