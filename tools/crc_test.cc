/*
 * Pins the key CRC and the name register to fixed values and checks what they ignore: letter case
 * in keys, extensions in names.
 */
#include "tools/crc.h"

#include <gtest/gtest.h>

namespace orda_tool {
namespace {

TEST(KeyCrc, KnownValues) {
  EXPECT_EQ(key_crc("ABC"), 0x3994);
  EXPECT_EQ(key_crc("abc"), 0x3994);
  EXPECT_EQ(key_crc("123456789"), 0x31C3);
  EXPECT_EQ(key_crc("A"), 0x58E5);
  EXPECT_EQ(key_crc("CA"), 0x007A);
  EXPECT_EQ(key_crc(""), 0x0000);
}

TEST(KeyCrc, FoldsOnlyAsciiLetters) {
  // These bytes differ in bit 0x20, just as "a" and "A" do, so folding beyond ASCII would make the
  // results equal.
  EXPECT_NE(key_crc("\xE4"), key_crc("\xC4"));
}

TEST(CatalogDatabase, RegisterAndDatabaseOfKnownNames) {
  EXPECT_EQ(name_crc32_register("ABC"), 0x3E51FADBu);
  EXPECT_EQ(name_crc32_register("123456789"), 0xDD7694F5u);
  EXPECT_EQ(name_crc32_register(""), 0xDEBB20E3u);
  EXPECT_EQ(catalog_database("ABC"), 4);
  EXPECT_EQ(catalog_database("A"), 1);
  EXPECT_EQ(catalog_database(""), 2);
}

TEST(CatalogDatabase, OnlyTheBaseNameCounts) {
  EXPECT_EQ(name_crc32_register("ABC.ZIP"), name_crc32_register("ABC"));
  EXPECT_EQ(catalog_database("ABC.TXT"), 4);
  // The base name ends at the first dot, not the last.
  EXPECT_EQ(name_crc32_register("A.B.C"), name_crc32_register("A"));
}

}  // namespace
}  // namespace orda_tool
