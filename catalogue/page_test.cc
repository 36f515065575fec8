/*
 * Pins down the exact strings that the page and file-list writers and the KVDIR.BBS reader give.
 * Several tests run a table of cases through one function; the writer tests build PageArea and
 * PageInfo values by hand, write to string streams, then compare or search the result. Times that
 * the expected text shows are set as fixed numbers in PageInfo, so the clock plays no part in
 * them. Each test makes its own data, so the order they run in does not matter.
 */
#include "catalogue/page.h"

#include <gtest/gtest.h>

#include <sstream>

#include "catalogue/kvdir.h"

namespace catalogue {
namespace {

TEST(PageEscaping, EachContextEscapesWhatEndsIt) {
  struct Case {
    const char* in;
    const char* text;
    const char* attribute;
    const char* script;
  } cases[] = {
      {"A&B'C.ZIP", "A&amp;B'C.ZIP", "A&amp;B&#39;C.ZIP", "\"A\\u0026B\\u0027C.ZIP\""},
      {"D:\\<ODD>\"\\", "D:\\&lt;ODD&gt;\"\\", "D:\\&lt;ODD&gt;&quot;\\", "\"D:\\\\\\u003cODD\\u003e\\\"\\\\\""},
      {"</script><!--", "&lt;/script&gt;&lt;!--", "&lt;/script&gt;&lt;!--", "\"\\u003c/script\\u003e\\u003c!--\""},
      {"\xE2\x80\xA8x\xE2\x80\xA9", "\xE2\x80\xA8x\xE2\x80\xA9", "\xE2\x80\xA8x\xE2\x80\xA9", "\"\\u2028x\\u2029\""},
      {"\xC3\x9F\t\x7F", "\xC3\x9F\t\x7F", "\xC3\x9F\t\x7F", "\"\xC3\x9F\\u0009\\u007f\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_text(c.in), c.text) << c.in;
    EXPECT_EQ(html_attribute(c.in), c.attribute) << c.in;
    EXPECT_EQ(script_string(c.in), c.script) << c.in;
  }
}

// One decimal is shown below ten, none from ten up: 10188 / 1024 is 9.949, so 9.9 KB, while 10240
// gives 10 KB. The unit is chosen after rounding: 1048524 bytes are 1023.95 KB, which would round
// to 1024 KB and so becomes 1.0 MB. TB is the last unit, hence 1024 TB for 2 to the 50th.
TEST(PageSizes, HumanUnitsOf1024) {
  struct Case {
    uint64_t size;
    const char* text;
  } cases[] = {{0, "0 bytes"},        {1, "1 byte"},          {1023, "1,023 bytes"},     {1024, "1.0 KB"},
               {1536, "1.5 KB"},      {10188, "9.9 KB"},       {10240, "10 KB"},          {1048524, "1.0 MB"},
               {5000000, "4.8 MB"},   {4294967295u, "4.0 GB"}, {1ull << 50, "1024 TB"}};
  for (const Case& c : cases) EXPECT_EQ(human_size(c.size), c.text) << c.size;
}

// Underscores in a title are shown as blanks. The number passed in is used only when there is no
// title and the path is hidden.
TEST(PageAreas, HeadingIsTitleElseDirectoryUnlessHidden) {
  PageArea titled{"D:\\CDROM\\DISK1\\", "Disc_1", {}};
  PageArea bare{"D:\\FILES\\<A>\\", "", {}};
  PageInfo shown, hidden;
  hidden.hide_paths = true;
  EXPECT_EQ(area_heading(titled, 1, shown), "Disc 1");
  EXPECT_EQ(area_heading(titled, 1, hidden), "Disc 1");
  EXPECT_EQ(area_heading(bare, 2, shown), "D:\\FILES\\<A>\\");
  EXPECT_EQ(area_heading(bare, 2, hidden), "Area 2");
}

// Listing entries get the two-digit year 91 and disk entries the full 1994, so one helper covers
// both forms of year that the writers must accept.
CatalogEntry file(const std::string& name, uint32_t size, bool cdrom, bool listing) {
  CatalogEntry e;
  e.name = name;
  e.size = size;
  e.month = 3;
  e.day = 12;
  e.year = listing ? 91 : 1994;
  e.cdrom = cdrom;
  e.listing = listing;
  return e;
}

// Hidden paths leave no directory in a page, whichever way it is written.
TEST(PageAreas, HiddenPathsShowNoDirectory) {
  // One area without a title and one with, since the heading takes a different way for each.
  std::vector<PageArea> areas = {{"D:\\SECRET\\ONE\\", "", {file("A.ZIP", 1, false, false)}},
                                 {"D:\\SECRET\\TWO\\", "Two", {file("B.ZIP", 2, false, false)}}};
  PageInfo info;
  info.hide_paths = true;
  std::ostringstream page, index, area, list;
  write_catalog_page(areas, info, page);
  write_index_page(areas, {"area-1.html", "area-2.html"}, "", info, index);
  write_area_page(areas, 1, info, area);
  write_file_list(areas, info, list);
  for (const std::string& text : {page.str(), index.str(), area.str(), list.str()})
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  // The same areas with hiding off must show the directory, or the searches above would pass even
  // if no page ever wrote one. The single backslashes match it as page text; a script string would
  // double them.
  info.hide_paths = false;
  std::ostringstream shown;
  write_catalog_page(areas, info, shown);
  EXPECT_NE(shown.str().find("D:\\SECRET\\TWO\\"), std::string::npos);
}

TEST(FileList, FixedColumnsStoredBytesAndCrLf) {
  // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
  // and the B of the name is one.
  std::vector<PageArea> areas = {
      {"D:\\FILES\\UTIL\\", "Util_\x84tils", {file("S\xE1" "B.ZIP", 1234, false, false), file("ZORK1.ZIP", 84210, true, true)}},
      {"D:\\NEW\\", "", {}}};
  PageInfo info;
  // One day and one hour after the epoch, which give the two times in the second line of the list.
  info.made = 86400;
  info.catalogue = 3600;
  std::ostringstream out;
  write_file_list(areas, info, out);
  // CP437 bytes such as \x84 go out unchanged, and both forms of year print as two digits. The
  // rule of equals signs is as long as the longer of the two lines above it: 16 for "0 files, 0
  // bytes" under the 7 characters of D:\NEW\.
  EXPECT_EQ(out.str(),
            "All files: 2 files, 85444 bytes in 2 areas\r\n"
            "Catalogue of 1970-01-01 01:00 UTC, list made 1970-01-02 00:00 UTC\r\n"
            "\r\n"
            "Util \x84tils (D:\\FILES\\UTIL\\)\r\n"
            "2 files, 85444 bytes\r\n"
            "===========================\r\n"
            "S\xE1" "B.ZIP            1234  03-12-94\r\n"
            "ZORK1.ZIP         84210  03-12-91  CD-ROM, offline\r\n"
            "\r\n"
            "D:\\NEW\\\r\n"
            "0 files, 0 bytes\r\n"
            "================\r\n");
}

// Two-digit years turn over at 80: 80 to 99 belong to the 1900s and 0 to 79 to the 2000s, so 79
// becomes 2079. Four-digit years stay as they are.
TEST(PageDates, IsoWithTwoDigitYearsFrom1980) {
  struct Case {
    unsigned year, month, day;
    const char* iso;
  } cases[] = {{91, 3, 12, "1991-03-12"}, {80, 1, 1, "1980-01-01"}, {79, 12, 31, "2079-12-31"},
               {5, 7, 4, "2005-07-04"},   {1995, 6, 1, "1995-06-01"}, {2026, 12, 18, "2026-12-18"}};
  for (const Case& c : cases) {
    CatalogEntry e;
    e.year = c.year;
    e.month = c.month;
    e.day = c.day;
    EXPECT_EQ(iso_date(e), c.iso) << c.year;
  }
}

TEST(PageLinks, LongestDirectoryWinsEachSegmentEncoded) {
  const std::vector<DownloadLink> links = {{"D:\\FILES\\", "https://bbs.example/f/"},
                                           {"D:\\FILES\\CD\\", "https://cd.example/"}};
  struct Case {
    const char* directory;
    const char* name;
    const char* url;
  } cases[] = {
      {"D:\\FILES\\UTIL\\", "PKZ204G.EXE", "https://bbs.example/f/UTIL/PKZ204G.EXE"},
      {"D:\\FILES\\CD\\DISK1\\", "A.ZIP", "https://cd.example/DISK1/A.ZIP"},
      {"D:\\FILES\\MY DIR#1\\", "100%?.ZIP", "https://bbs.example/f/MY%20DIR%231/100%25%3F.ZIP"},
      {"D:\\FILES\\\x84\\", "S\xE1" "B.ZIP", "https://bbs.example/f/%C3%A4/S%C3%9FB.ZIP"},
      {"D:\\FILESX\\", "A.ZIP", ""},
      {"E:\\FILES\\", "A.ZIP", ""},
  };
  for (const Case& c : cases) {
    CatalogEntry e;
    e.directory = c.directory;
    e.name = c.name;
    EXPECT_EQ(download_url(e, links), c.url) << c.directory << c.name;
  }
}

// With descriptions the first line follows the marks and the others stand
// below it; with --new only the new files come, newest first.
TEST(FileList, DescriptionsAndNewFiles) {
  auto file = [](const char* name, unsigned year, unsigned month, unsigned day) {
    CatalogEntry e;
    e.name = name;
    e.size = 10;
    e.year = year;
    e.month = month;
    e.day = day;
    return e;
  };
  std::vector<PageArea> areas = {
      {"D:\\A\\", "", {file("OLD.ZIP", 1995, 1, 2), file("NEW1.ZIP", 2026, 12, 1), file("NEW2.ZIP", 2026, 12, 10)}}};
  PageInfo info;
  // The strings answer to the area's files by index, and an empty one, as for NEW1.ZIP, adds
  // nothing to its row. Index 2 needs an area of three files, so the callback has to be given the
  // whole area even when old files are then left out.
  info.describe = [](const PageArea& a) {
    std::vector<std::string> d(a.files.size());
    d[0] = "Old one\n| more";
    d[2] = "\nonly below";
    return d;
  };
  std::ostringstream all;
  write_file_list(areas, info, all);
  // Further lines are indented by 35, the column where the first line of a description starts. A
  // description that begins with a line feed leaves its file's own row bare.
  EXPECT_NE(all.str().find("OLD.ZIP              10  01-02-95  Old one\r\n" + std::string(35, ' ') + "| more\r\n"
                           "NEW1.ZIP             10  12-01-26\r\n"
                           "NEW2.ZIP             10  12-10-26\r\n" + std::string(35, ' ') + "only below\r\n"),
            std::string::npos)
      << all.str();
  // Days count back from the catalogue's date: NEW2.ZIP is 8 days old and stays, NEW1.ZIP is 17
  // and goes.
  info.new_days = 10;
  info.catalogue = 1797552000;  // 2026-12-18
  std::ostringstream fresh;
  write_file_list(areas, info, fresh);
  EXPECT_NE(fresh.str().find("1 area\r\n"), std::string::npos) << fresh.str();
  // Starting the search at the end of the rule proves that NEW2.ZIP is the first row of its area.
  EXPECT_NE(fresh.str().find("=\r\nNEW2.ZIP             10  12-10-26\r\n" + std::string(35, ' ') + "only below\r\n"),
            std::string::npos)
      << fresh.str();
  EXPECT_EQ(fresh.str().find("NEW1.ZIP"), std::string::npos) << "17 days before the catalogue";
  EXPECT_EQ(fresh.str().find("OLD.ZIP"), std::string::npos);
}

TEST(Kvdir, AreasByTallydexRules) {
  struct Case {
    std::string text;
    std::vector<KvdirArea> areas;
  } cases[] = {
      // The example of the formats document: comments, a group, and a path
      // named twice (its first line counts).
      {" File areas\r\nA   D:\\FILES\\UTIL\r\n=Z  d:\\files\\games\r\n5   D:\\FILES\\NEW,New_uploads\r\n.=M\r\n"
       "X   D:\\CDROM\\DISK1,Disc_1,D:\\LISTS\\DISK1.LST,CD\r\n.\r\n3   D:\\FILES\\UTIL,Again\r\n",
       {{"D:\\FILES\\UTIL\\", "", "D:\\FILES\\UTIL\\FILES.BBS"},
        {"D:\\FILES\\GAMES\\", "", "D:\\FILES\\GAMES\\FILES.BBS"},
        {"D:\\FILES\\NEW\\", "New_uploads", "D:\\FILES\\NEW\\FILES.BBS"},
        {"D:\\CDROM\\DISK1\\", "Disc_1", "D:\\LISTS\\DISK1.LST"}}},
      // A blank ends the path field; a tab begins a comment; a line without
      // a letter or digit in its token, or without a path, is no area.
      {"A D:\\A,Two words\n\tB D:\\B\n== D:\\C\nA\nA   \n", {{"D:\\A\\", "Two", "D:\\A\\FILES.BBS"}}},
      // A comma that begins what it would end does not separate.
      {"A D:\\A,,D:\\L.LST\nA ,D:\\B\n", {{"D:\\A\\", ",D:\\L.LST", "D:\\A\\FILES.BBS"}, {",D:\\B\\", "", ",D:\\B\\FILES.BBS"}}},
      // Lines whose path or listing is longer than 60 characters are
      // ignored; DC4 before the path is not part of it.
      {(std::string("A D:\\") + std::string(57, 'P') + "\nA D:\\Q," + "t," + std::string(61, 'L') +
        "\nA \x14" "D:\\R,Dc4\n"),
       {{"D:\\R\\", "Dc4", "D:\\R\\FILES.BBS"}}},
      // Ctrl-Z at the start of a line ends the file; CR ends a line's text.
      {"A D:\\A,x\rB D:\\IGNORED\n\x1A" "B D:\\B\n", {{"D:\\A\\", "x", "D:\\A\\FILES.BBS"}}},
  };
  for (const Case& c : cases) {
    std::vector<KvdirArea> got = read_kvdir(c.text);
    // Stops the test on a wrong count, since the loop below indexes both vectors by the same
    // number.
    ASSERT_EQ(got.size(), c.areas.size()) << testing::PrintToString(c.text);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].directory, c.areas[i].directory) << c.text;
      EXPECT_EQ(got[i].title, c.areas[i].title) << c.text;
      EXPECT_EQ(got[i].listing, c.areas[i].listing) << c.text;
    }
  }
}

// A line longer than TALLYDEX reads at once goes on as a line of its own.
TEST(Kvdir, LongLinesAreReadInPieces) {
  // The first entry is 12 characters long, so the blanks put B at offset 507, where the second
  // piece begins. Read as one line, everything after the blank that ends the first title would be
  // dropped and only one area found.
  std::string text = "A D:\\A,first" + std::string(507 - 12, ' ') + "B D:\\B,second\n";
  std::vector<KvdirArea> got = read_kvdir(text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].directory, "D:\\B\\");
  EXPECT_EQ(got[1].title, "second");
}

}  // namespace
}  // namespace catalogue
