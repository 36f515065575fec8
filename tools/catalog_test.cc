/*
 * Checks how catalogue records turn into text: level bits, whole rows, fields that fill their
 * width, and store names. The row tests build raw 112-byte records by offset, so they also pin
 * down the record layout.
 */
#include "tools/catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/bytes.h"
#include "tools/store_image.h"

namespace orda_tool {
namespace {

// Levels count from the top bit of the first byte: 0xA0 there gives 0 and 2, while 0x03 in the
// last byte gives 62 and 63.
TEST(CatalogLevels, RangesOfSetBits) {
  struct Case {
    uint8_t bits[8];
    const char* text;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "-"},
      {{0x80, 0, 0, 0, 0, 0, 0, 0}, "0"},
      {{0xFF, 0xE0, 0, 0, 0, 0, 0, 0}, "0-10"},
      {{0xA0, 0, 0, 0, 0, 0, 0, 0x03}, "0,2,62-63"},
      {{0, 0, 0, 0, 0, 0, 0, 0x02}, "62"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_levels(c.bits), c.text);
}

TEST(CatalogRow, FormatsEveryField) {
  uint8_t rec[112] = {};
  std::memcpy(rec + 1, "PKZ204G.EXE", 11);
  std::memcpy(rec + 32, "D:\\FILES\\UTIL\\", 14);
  le::put32(rec + 93, 202574);
  rec[97] = 7;
  rec[98] = 15;
  le::put16(rec + 99, 93);
  rec[101] = 0xFF;
  rec[102] = 0xC0;
  rec[109] = 7;
  rec[110] = 1;
  std::ostringstream out;
  print_catalog_row(3, rec, out);
  EXPECT_EQ(out.str(),
            "3  PKZ204G.EXE  D:\\FILES\\UTIL\\                     202574 07-15-93   0-9          CD,LISTING\n");

  rec[0] = 1;
  rec[110] = 0;
  rec[111] = 1;
  rec[109] = 0;
  // A year stored with four digits must print in full, where 93 above prints as two.
  le::put16(rec + 99, 1993);
  std::ostringstream again;
  print_catalog_row(3, rec, again);
  EXPECT_NE(again.str().find(" 07-15-1993 "), std::string::npos) << again.str();
  EXPECT_NE(again.str().find(" DEL,DC4\n"), std::string::npos) << again.str();
}

TEST(CatalogRow, UnterminatedFieldsStopAtTheirWidth) {
  uint8_t rec[112];
  std::memset(rec, 'Z', sizeof rec);
  rec[0] = 0;
  std::ostringstream out;
  print_catalog_row(0, rec, out);
  // The name fills bytes 1 to 31 and the directory bytes 32 to 92, hence 31 and 61 letters.
  EXPECT_NE(out.str().find(std::string(31, 'Z') + " " + std::string(61, 'Z')), std::string::npos) << out.str();
}

TEST(Catalog, NamesAndUpperCase) {
  EXPECT_EQ(catalog_store_name(0), "FILES_0");
  EXPECT_EQ(catalog_store_name(4), "FILES_4");
  EXPECT_EQ(upper_ascii("abc.Zip\xE4"), "ABC.ZIP\xE4");
}

}  // namespace
}  // namespace orda_tool
