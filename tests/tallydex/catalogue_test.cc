// Cataloguing: the directory cache, listings of every kind, records and
// their databases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/hex.h"
#include "storecheck/crc.h"
#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// The newline comes first because the program's messages start with one; expected output is built
// by plain concatenation.
std::string processing(const std::string& dir) { return "\nProcessing directory: " + dir; }

// A listing line laid out in fixed columns: name, size from 12, date from 33
// and the mark at 41.
std::string fixed_line(const std::string& name, const std::string& size, const std::string& date,
                       const std::string& mark) {
  // resize both pads and cuts, so a name over 12 characters would lose its end. The size is
  // right-aligned in 8 columns ("123456" gets 2 spaces) and must not be longer, as the subtraction
  // is unsigned. Padding to 33 and an 8-character date such as 07-15-93 then put the mark at 41.
  std::string line = name;
  line.resize(12, ' ');
  line += std::string(8 - size.size(), ' ') + size;
  line.resize(33, ' ');
  return line + date + mark + " Missing from the disk";
}

TEST(Catalogue, ListingLinesOfEveryKind) {
  Tree t;
  t.file("FILES/readme.txt", "12345");  // host name in lower case
  t.touch("FILES/readme.txt", 1993, 1, 1);
  t.file("FILES/VERYLONGNAME", "1234567");
  t.file("FILES/--A.ZIP", "12");
  t.file("FILES/SUBDIR/INSIDE.ZIP", "x");
  t.file("OTHER/FAR.ZIP", "123");
  t.file("OTHER2/FAR2.ZIP", "1234");
  t.file("LISTS/EXTRA.LST", "INCL.ZIP  listed through an include\r\n");
  t.file("OTHER2/INCL.ZIP", "123456");
  // Neither ZORK file is on the disk and the two lines differ only in name and mark: with the star
  // the record is made from the listing, without it the file is reported as not located.
  const std::string star = fixed_line("ZORK1.ZIP", "123456", "07-15-93", "*");
  const std::string nostar = fixed_line("ZORK2.ZIP", "123456", "07-15-93", " ");
  const std::string long_line = "LONG.ZIP " + std::string(100, 'd');
  t.file("FILES/LONG.ZIP", "x");
  // The order of lines matters: a path line holds for what follows it, and nothing after the 0x1A
  // byte is read, so GHOST.ZIP must not even raise a message. The literals are split after \x06
  // because a hex escape takes in every hex digit that follows, and the d of the path is one.
  t.file("FILES/FILES.BBS",
         "; A comment line changes nothing\r\n"
         "readme.txt   Read this first\r\n"
         "             a continuation line\r\n"
         "\tanother continuation\r\n"
         "File.zip     mixed case\r\n"
         "A.B.D        two dots\r\n"
         "PROGRAMFILE.ZIP  fifteen characters\r\n"
         "VERYLONGNAME twelve characters, no dot\r\n"
         "------------------------------------------\r\n"
         "--A.ZIP      two dashes and a letter\r\n"
         "SUBDIR       a directory, not a file\r\n"
         "\r\n" +
             star + "\r\n" + nostar + "\r\n" + long_line +
             "\r\n"
             ";PATH D:\\OTHER\r\n"
             "FAR.ZIP      found through the path line\r\n"
             ";path=d:\\other2\r\n"
             "FAR2.ZIP     second path line\r\n"
             "\x06" "d:\\lists\\extra.lst\r\n"
             "\x06" "D:\\LISTS\\GONE.LST\r\n"
             "\x1a" "GHOST.ZIP    after the end of the file\r\n");
  t.file("KV/KVDIR.BBS", "A D:\\FILES\r\n");
  const Result r = t.run();
  // Invalid names, files that cannot be located and a missing include are only reported; the exit
  // code stays 0.
  EXPECT_EQ(0, r.code);
  // The totals are records, names found in the directory cache, names not found there, and refused
  // duplicates. Here 8 records come from 6 cached names (README.TXT, --A.ZIP, LONG.ZIP, FAR.ZIP,
  // FAR2.ZIP, INCL.ZIP) plus VERYLONGNAME and ZORK1.ZIP; those two, SUBDIR and ZORK2.ZIP are the 4
  // misses.
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\FILES\\" + init_text() + ren_lines("D:\\KV\\", true) +
                processing("D:\\FILES\\") +
                "\nIs not valid filename: File.zip     mixed case"
                "\nIs not valid filename: A.B.D        two dots"
                "\nIs not valid filename: PROGRAMFILE.ZIP  fifteen characters"
                "\nIs not valid filename: ------------------------------------------"
                "\nUnable to locate: D:\\FILES\\SUBDIR"
                "\nUnable to locate: D:\\FILES\\ZORK2.ZIP"
                "\nProcessing ^F include: D:\\LISTS\\EXTRA.LST"
                "\nProcessing ^F include: D:\\LISTS\\GONE.LST" +
                totals(8, 6, 4, 0),
            r.out);

  const auto cat = t.catalogue();
  ASSERT_EQ(8u, cat.size());
  const Rec& readme = cat.at("README.TXT");
  EXPECT_EQ("D:\\FILES\\", readme.path);
  // Sizes of files on the disk are those of their contents: "12345" gives 5.
  EXPECT_EQ(5u, readme.size);
  EXPECT_EQ(1993, readme.year);
  EXPECT_EQ(1, readme.month);
  EXPECT_EQ(1, readme.day);
  EXPECT_EQ(0, readme.origin);
  EXPECT_EQ("FFE0000000000000", readme.bits);
  EXPECT_EQ(7u, cat.at("VERYLONGNAME").size);
  EXPECT_EQ(2u, cat.at("--A.ZIP").size);
  EXPECT_EQ(1u, cat.at("LONG.ZIP").size);
  const Rec& zork = cat.at("ZORK1.ZIP");
  EXPECT_EQ(123456u, zork.size);
  EXPECT_EQ(7, zork.month);
  EXPECT_EQ(15, zork.day);
  // A record made from a listing keeps the two-digit year and has origin 7; one made from the disk
  // has the full year and origin 0, as README.TXT above.
  EXPECT_EQ(93, zork.year);
  EXPECT_EQ(7, zork.origin);
  EXPECT_EQ("D:\\FILES\\", zork.path);
  EXPECT_EQ("D:\\OTHER\\", cat.at("FAR.ZIP").path);
  EXPECT_EQ(3u, cat.at("FAR.ZIP").size);
  EXPECT_EQ("D:\\OTHER2\\", cat.at("FAR2.ZIP").path);
  EXPECT_EQ(4u, cat.at("FAR2.ZIP").size);
  // The include keeps the directory of the last path line.
  EXPECT_EQ("D:\\OTHER2\\", cat.at("INCL.ZIP").path);
  EXPECT_EQ(6u, cat.at("INCL.ZIP").size);

  // Each database: its header count, and its index slot by slot.
  for (int n = 0; n < 5; ++n) {
    const auto recs = t.records("KV", n);
    // The two counts agree only because this tree has no duplicates: the header also counts
    // refused records.
    EXPECT_EQ(recs.size(), t.file_count("KV", n)) << n;
    for (const Rec& rec : recs) EXPECT_EQ(n, storecheck::catalog_database(rec.name)) << rec.name;
    // The index is rebuilt from the records and compared whole, so empty slots count too. Hex
    // keeps a mismatch readable.
    EXPECT_EQ(to_hex(expected_index(recs, 313)), to_hex(t.contents("KV/FILES_" + std::to_string(n) +
                                                              ".IDX")))
        << n;
  }
}

TEST(Catalogue, IncludesNestSixteenDeep) {
  Tree t;
  t.file("L/A.ZIP", "1");
  // The listing includes itself as its last line, so only the depth limit ends the reading.
  t.file("L/SELF.LST", "A.ZIP  included again and again\r\n\x06" "D:\\L\\SELF.LST\r\n");
  t.file("KV/KVDIR.BBS", "A D:\\L,x,D:\\L\\SELF.LST\r\n");
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  std::string nested;
  // The area's own reading of the listing adds A.ZIP; each of the 16 includes below it then meets
  // the same name again. That makes 1 record, 17 cache hits and 16 duplicates, and the next
  // include is skipped with a message.
  for (int depth = 1; depth <= 16; ++depth)
    nested += "\nProcessing ^F include: D:\\L\\SELF.LST"
              "\nUnable to add D:\\L\\A.ZIP to database, possible duplicate.";
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\L\\" + init_text() + ren_lines("D:\\KV\\", true) +
                processing("D:\\L\\") + nested +
                "\n^F include nested deeper than 16 listings, skipped: D:\\L\\SELF.LST" +
                totals(1, 17, 0, 16),
            r.out);
}

TEST(Catalogue, PathLineTooLongKeepsTheDirectory) {
  Tree t;
  t.file("P/A.ZIP", "1");
  t.file("P/B.ZIP", "22");
  const std::string too_long = ";PATH D:\\" + std::string(58, 'X');  // 61 once normalised
  t.file("P/FILES.BBS", "A.ZIP\r\n" + too_long + "\r\nB.ZIP\r\n");
  t.file("KV/KVDIR.BBS", "A D:\\P\r\n");
  const Result r = t.run();
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\P\\" + init_text() + ren_lines("D:\\KV\\", true) +
                processing("D:\\P\\") +
                "\nPath line ignored, path longer than 60 characters: " + too_long +
                totals(2, 2, 0, 0),
            r.out);
  EXPECT_EQ("D:\\P\\", t.catalogue().at("B.ZIP").path);
  EXPECT_EQ(2u, t.catalogue().at("B.ZIP").size);
}

TEST(Catalogue, DuplicateNamesAcrossDirectories) {
  Tree t;
  t.file("ONE/SAME.ZIP", "1");
  t.file("ONE/SAME.TXT", "22");  // same base name: same database, another key
  t.file("TWO/SAME.ZIP", "333");
  t.file("ONE/FILES.BBS", "SAME.ZIP first\r\nSAME.TXT text\r\n");
  // The second line is in lower case, yet it is refused under the same upper-case name: case does
  // not make a new key.
  t.file("TWO/FILES.BBS", "SAME.ZIP second\r\nsame.zip third\r\n");
  t.file("KV/KVDIR.BBS", "A D:\\ONE\r\nB D:\\TWO\r\n");
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  // The name alone decides a duplicate, not directory or size: the first area processed keeps
  // SAME.ZIP, and both lines of the second are refused. All four lookups still count as cache
  // hits.
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\ONE\\\nB    D:\\TWO\\" + init_text() +
                ren_lines("D:\\KV\\", true) + processing("D:\\ONE\\") + processing("D:\\TWO\\") +
                "\nUnable to add D:\\TWO\\SAME.ZIP to database, possible duplicate."
                "\nUnable to add D:\\TWO\\SAME.ZIP to database, possible duplicate." +
                totals(2, 4, 0, 2),
            r.out);
  // The base name alone picks the database, so SAME.ZIP and SAME.TXT share one.
  const int n = storecheck::catalog_database("SAME");
  const auto recs = t.records("KV", n);
  // Stops here on a wrong count, since the lines below index into the records; they come back in
  // the order they were added.
  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ("SAME.ZIP", recs[0].name);
  EXPECT_EQ("D:\\ONE\\", recs[0].path);
  EXPECT_EQ(1u, recs[0].size);
  EXPECT_EQ("SAME.TXT", recs[1].name);
  EXPECT_EQ(4u, t.file_count("KV", n));  // refused duplicates count too
  for (int other = 0; other < 5; ++other)
    if (other != n) {
      EXPECT_EQ(0u, t.file_count("KV", other));
    }
}

TEST(Catalogue, ProgressLineEveryTwentyFiveFiles) {
  Tree t;
  std::string listing;
  for (int i = 1; i <= 50; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%02d.ZIP", i);
    t.file(std::string("P/") + name, "x");
    listing += std::string(name) + "  file\r\n";
  }
  t.file("P/FILES.BBS", listing);
  t.file("KV/KVDIR.BBS", "A D:\\P\r\n");
  const Result r = t.run();
  // The progress line names the file that brought the count to a multiple of 25, with the number
  // right-aligned in five columns. The 50th file gets its line before the totals.
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\P\\" + init_text() + ren_lines("D:\\KV\\", true) +
                processing("D:\\P\\") + "\n   25.  D:\\P\\F25.ZIP\n   50.  D:\\P\\F50.ZIP" +
                totals(50, 50, 0, 0),
            r.out);
}

TEST(Catalogue, DirectoryOverTheCacheSize) {
  Tree t;
  std::string listing;
  for (int i = 1; i <= 2000; ++i) {
    char name[16];
    snprintf(name, sizeof name, "F%04d.ZIP", i);
    // Sizes run from 0 to 6, so neighbouring files differ and a record with another file's size
    // would show. Every seventh file is empty and must be catalogued all the same.
    t.file(std::string("BIG/") + name, std::string(static_cast<size_t>(i % 7), 'z'));
    listing += std::string(name) + "  file\r\n";
  }
  // The listing lies outside BIG, which leaves exactly 2000 files there: 1630 hits and 370 misses.
  t.file("LISTS/BIG.LST", listing);
  t.file("KV/KVDIR.BBS", "A D:\\BIG,x,D:\\LISTS\\BIG.LST\r\n");
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  // 1630 names are cached; the others are found by opening them.
  EXPECT_NE(std::string::npos, r.out.find(totals(2000, 1630, 370, 0))) << r.out.substr(r.out.size() - 200);
  const auto cat = t.catalogue();
  ASSERT_EQ(2000u, cat.size());
  // The samples take both ends and both sides of the cache limit; the expected sizes are 1, 5, 6,
  // 0 and 5.
  for (int i : {1, 999, 1630, 1631, 2000}) {
    char name[16];
    snprintf(name, sizeof name, "F%04d.ZIP", i);
    EXPECT_EQ(static_cast<uint32_t>(i % 7), cat.at(name).size) << name;
    EXPECT_EQ(0, cat.at(name).origin) << name;
    // The files are made during the test, so their date is that of the run and only a lower bound
    // can be checked.
    EXPECT_GE(cat.at(name).year, 2020) << name;
  }
}

// The DOS date range is 1980 to 2107. A date outside it becomes the first or last day of the
// range, not the same day in another year: 15 June 1975 turns into 1 January 1980. Each end is
// tried on a cached name and on an opened one, and MIDDLE.ZIP shows that a date within the range
// is kept.
TEST(Catalogue, DatesOutsideTheDosRangeAreClamped) {
  Tree t;
  // Twelve-character names without a dot are not 8.3 names: the directory
  // search leaves them out, so they are found by opening them.
  const struct { const char* name; int year; int want_year, want_month, want_day; } files[] = {
      {"OLD.ZIP", 1975, 1980, 1, 1},      {"FUTURE.ZIP", 2150, 2107, 12, 31},
      {"OLDOPENED123", 1975, 1980, 1, 1}, {"NEWOPENED123", 2150, 2107, 12, 31},
      {"MIDDLE.ZIP", 2000, 2000, 6, 15},
  };
  std::string listing;
  for (const auto& f : files) {
    t.file(std::string("D/") + f.name, "x");
    // The date is set after the file is written, since writing would set it to the present.
    t.touch(std::string("D/") + f.name, f.year, 6, 15);
    listing += std::string(f.name) + "  dated\r\n";
  }
  t.file("LISTS/D.LST", listing);
  t.file("KV/KVDIR.BBS", "A D:\\D,x,D:\\LISTS\\D.LST\r\n");
  const Result r = t.run();
  // Three names come from the cache, and the two without a dot are the misses.
  EXPECT_NE(std::string::npos, r.out.find(totals(5, 3, 2, 0)));
  const auto cat = t.catalogue();
  for (const auto& f : files) {
    const Rec& rec = cat.at(f.name);
    EXPECT_EQ(f.want_year, rec.year) << f.name;
    EXPECT_EQ(f.want_month, rec.month) << f.name;
    EXPECT_EQ(f.want_day, rec.day) << f.name;
  }
}

TEST(Catalogue, EmptyDirectoryCountsNoLookups) {
  Tree t;
  // A subdirectory is not a file, so the area still counts as empty.
  t.dir("EMPTY/SUB");
  t.file("LISTS/EMPTY.LST",
         "GONE.ZIP  not on the disk\r\n" + fixed_line("OLD.ZIP", "42", "12-31-89", "*") + "\r\n");
  t.file("KV/KVDIR.BBS", "A D:\\EMPTY,x,D:\\LISTS\\EMPTY.LST\r\n");
  const Result r = t.run();
  // Neither name counts as a hit or a miss, although GONE.ZIP is reported and OLD.ZIP is
  // catalogued from its starred line; compare the misses of an area that has files.
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\EMPTY\\" + init_text() +
                ren_lines("D:\\KV\\", true) + processing("D:\\EMPTY\\") +
                "\nUnable to locate: D:\\EMPTY\\GONE.ZIP" + totals(1, 0, 0, 0),
            r.out);
  const Rec old = t.catalogue().at("OLD.ZIP");
  EXPECT_EQ(42u, old.size);
  EXPECT_EQ(89, old.year);
  EXPECT_EQ(7, old.origin);
}

}  // namespace
}  // namespace tdx
