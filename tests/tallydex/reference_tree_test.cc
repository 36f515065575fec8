// A tree shaped like the benchmark's, catalogued twice: the databases and the
// console output must come out byte for byte as the reference build wrote
// them. Every change made for speed has to keep these digests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <cstdio>
#include <string>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// Noon UTC of the day: the program runs with TZ=UTC, so the dates it finds
// do not depend on the machine's time zone.
void touch_utc(const Tree& t, const std::string& rel, int year, int month, int day) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  const timespec when[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (t / rel).c_str(), when, 0), 0) << rel;
}

// Directories of 500 files, one of 1,700 (more than the directory cache
// holds), every second one in lower-case host names; listings with
// continuation lines, files missing from the disk (some with their size and
// date in the listing), a name listed twice, two host spellings of one name,
// a ;PATH line and an include.
void build(const Tree& t) {
  std::string kvdir = " Reference tree\r\n";
  long number = 0;
  const int kDirs = 9;
  for (int d = 1; d <= kDirs; ++d) {
    char dos_dir[16];
    snprintf(dos_dir, sizeof dos_dir, "AREA%04d", d);
    const bool low = d % 2 == 0;
    const std::string dir = "FILES/" + (low ? ascii_lower(dos_dir) : std::string(dos_dir)) + "/";
    kvdir += std::string(1, static_cast<char>('A' + d % 20)) + " D:\\FILES\\" + dos_dir + "\r\n";
    const int files = d == kDirs ? 1700 : 500;
    std::string listing;
    for (int i = 0; i < files; ++i) {
      ++number;
      char name[32];
      snprintf(name, sizeof name, "F%07ld.ZIP", number);
      if (number % 37 != 0) {
        const std::string host = dir + (low ? ascii_lower(name) : std::string(name));
        t.file(host, std::string(static_cast<size_t>(number % 97) + 1, 'x'));
        touch_utc(t, host, 1975 + static_cast<int>(number % 40), 1 + static_cast<int>(number % 12),
                1 + static_cast<int>(number % 28));
      }
      std::string line = name;
      if (number % 74 == 0) {
        // Missing from the disk, with size and date in fixed columns.
        line.resize(12, ' ');
        line += "   12345";
        line.resize(33, ' ');
        line += "07-15-93* from the listing";
      } else {
        line += "  Shareware release " + std::to_string(number);
      }
      listing += (number % 11 == 0 ? ascii_lower(line) : line) + "\r\n";
      if (number % 4 == 0) listing += "              | requires a hard disk and 640K\r\n";
      if (number % 250 == 0) listing += std::string(name) + "  listed a second time\r\n";
    }
    if (d == 3) {
      t.file(dir + "TWICE.ZIP", "upper");
      t.file(dir + "twice.zip", "lower case, longer");
      // Dated, like every file of the tree, so the digests do not follow the calendar.
      touch_utc(t, dir + "TWICE.ZIP", 1993, 5, 6);
      touch_utc(t, dir + "twice.zip", 1993, 5, 7);
      listing += "TWICE.ZIP  two host spellings\r\n;PATH D:\\EXTRA\r\nFAR.ZIP  via the path line\r\n"
                 "\x06" "D:\\LISTS\\MORE.LST\r\n";
    }
    t.file(dir + (low ? "files.bbs" : "FILES.BBS"), listing);
  }
  t.file("EXTRA/FAR.ZIP", "far");
  touch_utc(t, "EXTRA/FAR.ZIP", 1994, 2, 3);
  t.file("EXTRA/NEAR.ZIP", "near");
  touch_utc(t, "EXTRA/NEAR.ZIP", 1994, 2, 4);
  t.file("LISTS/MORE.LST", "NEAR.ZIP  through the include\r\n");
  t.file("KV/KVDIR.BBS", kvdir);
}

// FNV-1a, 64 bits.
uint64_t digest(const std::string& bytes, uint64_t h = 14695981039346656037ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string databases_digest(const Tree& t) {
  uint64_t h = digest("");
  for (int n = 0; n < 5; ++n)
    for (const char* ext : {".CTL", ".IDX"}) {
      const std::string name = "FILES_" + std::to_string(n) + ext;
      h = digest(name + '\0' + t.contents("KV/" + name), h);
    }
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string text_digest(const std::string& s) {
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest(s)));
  return text;
}

TEST(ReferenceTree, DatabasesAndConsoleKeepTheirBytes) {
  Tree t;
  build(t);
  // From the smallest index (the store grows it several times), then sized
  // for the tree from the start, over the first run's databases.
  const Result grown = t.run({}, {"TZ=UTC"});
  ASSERT_EQ(grown.code, 0) << grown.out;
  EXPECT_EQ(text_digest(grown.out), "ad1a9156dc12d49d") << grown.out;
  EXPECT_EQ(databases_digest(t), "c4ddbc079a6df947");

  const Result sized = t.run({"6300"}, {"TZ=UTC"});
  ASSERT_EQ(sized.code, 0) << sized.out;
  EXPECT_EQ(text_digest(sized.out), "9775dcc8591b1a2d") << sized.out;
  EXPECT_EQ(databases_digest(t), "59e85945c5484a3f");
}

}  // namespace
}  // namespace tdx
