/*
 * Holds the CRCs and the database choice to tabled check values, then to two edge rules: case
 * folding and where a name ends.
 */
#include "storecheck/crc.h"

#include <gtest/gtest.h>

#include "testsupport/check_values.h"

namespace storecheck {
namespace {

TEST(KeyCrc, CheckValues) {
  for (const auto& c : check_values::kKeyCrcs) EXPECT_EQ(key_crc(c.key), c.crc) << c.key;
}

TEST(KeyCrc, FoldsOnlyAsciiLetters) {
  // These bytes differ by 0x20, as 'a' and 'A' do, yet must stay apart.
  EXPECT_NE(key_crc("\xE4"), key_crc("\xC4"));
}

TEST(CatalogDatabase, CheckValues) {
  for (const auto& c : check_values::kNameCrc32s) {
    EXPECT_EQ(name_crc32_register(c.name), c.reg) << c.name;
    EXPECT_EQ(catalog_database(c.name), c.database) << c.name;
  }
}

TEST(CatalogDatabase, OnlyTheBaseNameCounts) {
  EXPECT_EQ(name_crc32_register("ABC.ZIP"), name_crc32_register("ABC"));
  EXPECT_EQ(catalog_database("ABC.TXT"), 4);
  // The first dot ends the name, not the last.
  EXPECT_EQ(name_crc32_register("A.B.C"), name_crc32_register("A"));
}

}  // namespace
}  // namespace storecheck
