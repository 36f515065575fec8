/*
 * Feeds hand-built byte arrays to the record decoder and compares the decoded fields, level
 * ranges, marks and text listing with literal results. The wildcard test takes its cases from the
 * table at PATTERN_CASES instead, and converts both strings to CP437 bytes before matching. The
 * offsets written here restate the record layout, so a layout change has to be made in these tests
 * too.
 */
#include "catalogue/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "storecheck/store_image.h"
#include "catalogue/cp437.h"
#include "catalogue/test_patterns.h"

namespace catalogue {
namespace {

// Bits count from the high end of each byte: 0xFF, 0xE0 sets 0-7 and 8-10, which join across the
// byte boundary as "0-10"; 0x03 in byte 7 sets 62 and 63.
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

TEST(CatalogRecord, DecodesEveryField) {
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
  CatalogEntry e = decode_catalog_record(3, rec);
  EXPECT_EQ(e.database, 3);
  EXPECT_FALSE(e.deleted);
  EXPECT_EQ(e.name, "PKZ204G.EXE");
  EXPECT_EQ(e.directory, "D:\\FILES\\UTIL\\");
  EXPECT_EQ(e.size, 202574u);
  EXPECT_EQ(e.year, 93u);
  EXPECT_EQ(e.month, 7u);
  EXPECT_EQ(e.day, 15u);
  EXPECT_EQ(e.date, "") << "a two-digit year gives no ISO date";
  EXPECT_EQ(e.levels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(e.listing);
  EXPECT_TRUE(e.cdrom);
  EXPECT_FALSE(e.dc4);
  EXPECT_EQ(e.marks, "CD,LISTING");

  // Byte 0 marks the record deleted and byte 111 sets DC4. The full year 1993 now yields an ISO
  // date, where 93 gave none.
  rec[0] = 1;
  rec[111] = 1;
  le::put16(rec + 99, 1993);
  e = decode_catalog_record(3, rec);
  EXPECT_EQ(e.date, "1993-07-15");
  EXPECT_TRUE(e.deleted);
  EXPECT_EQ(e.marks, "DEL,CD,DC4,LISTING");
}

// With no zero byte to end them, the name must stop after 31 bytes (1 to 31) and the directory
// after 61 (32 to 92), just before the size at 93.
TEST(CatalogRecord, UnterminatedFieldsStopAtTheirWidth) {
  uint8_t rec[112];
  std::memset(rec, 'Z', sizeof rec);
  rec[0] = 0;
  CatalogEntry e = decode_catalog_record(0, rec);
  EXPECT_EQ(e.name, std::string(31, 'Z'));
  EXPECT_EQ(e.directory, std::string(61, 'Z'));
  std::ostringstream out;
  write_catalog({e}, CatalogFormat::kText, out);
  EXPECT_NE(out.str().find(std::string(31, 'Z') + " " + std::string(61, 'Z')), std::string::npos) << out.str();
}

TEST(CatalogSearch, DosWildcards) {
  std::vector<catalogue_test::PatternCase> cases = catalogue_test::read_pattern_cases(PATTERN_CASES);
  ASSERT_FALSE(cases.empty()) << "no cases read from " << PATTERN_CASES;
  // The table's text is UTF-8; the tool matches the CP437 bytes it stands for.
  for (const auto& c : cases)
    EXPECT_EQ(dos_wildcard_match(cp437_bytes(c.pattern), cp437_bytes(c.name)), c.match) << c.pattern << " " << c.name;
}

// Only ASCII letters change case; the byte 0xE4 must come through as it is.
TEST(Catalog, NamesAndUpperCase) {
  EXPECT_EQ(catalog_store_name(0), "FILES_0");
  EXPECT_EQ(catalog_store_name(4), "FILES_4");
  EXPECT_EQ(ascii_upper("abc.Zip\xE4"), "ABC.ZIP\xE4");
}

}  // namespace
}  // namespace catalogue
