// Directory search through the disk transfer area.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/host.h"
#include "testsupport/faults.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::ScratchDir;

struct Found {
  uint8_t attrib;
  uint32_t size;
  uint16_t date, time;
};

// Every entry a search returns, by name; the search's final code in *end.
std::map<std::string, Found> search(const char* pattern, uint8_t attr, int* end = nullptr) {
  std::map<std::string, Found> out;
  dos::FindRecord rec;
  dos::set_dta(&rec);
  int e = dos::find_first(pattern, attr);
  for (; e == 0; e = dos::find_next()) out[rec.name] = {rec.attrib, rec.size, rec.date, rec.time};
  if (end) *end = e ? dos::last_error() : 0;
  dos::set_dta(nullptr);
  return out;
}

std::vector<std::string> names(const std::map<std::string, Found>& m) {
  std::vector<std::string> v;
  for (auto& kv : m) v.push_back(kv.first);
  return v;
}

using V = std::vector<std::string>;

class Find : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
  void SetUp() override {
    t.file("area/readme.txt", "hello");
    t.file("area/Prog.Exe", std::string(300, 'p'));
    t.file("area/old.bak", "b");
    t.file("area/NOEXT", "n");
    t.file("area/a_very_long_name.txt", "skip");
    t.file("area/two.dots.txt", "skip");
    t.file("area/.hidden", "skip");
    t.file("area/with space.txt", "skip");
    t.file("area/toolong.text", "skip");
    t.dir("area/Sub");
  }
};

TEST_F(Find, ReportsUpperCased83NamesWithSizesAndAttributes) {
  int end = 0;
  auto m = search("D:\\AREA\\*.*", 0, &end);
  EXPECT_EQ(end, dos::kErrNoMoreFiles);
  EXPECT_EQ(names(m), (V{"NOEXT", "OLD.BAK", "PROG.EXE", "README.TXT"}));
  EXPECT_EQ(m["PROG.EXE"].size, 300u);
  EXPECT_EQ(m["README.TXT"].size, 5u);
  EXPECT_EQ(m["README.TXT"].attrib, 0);
}

// search_shows says of a name what a search says of a file of that name.
TEST_F(Find, SearchShowsAgreesWithTheSearch) {
  const char* const names_tried[] = {"PKZ204G.EXE", "noext",        "A.B.C",   "VERYLONGNAME", "NAME.",
                                     "NAME.TOOLONG", "\x81" "BC.ZIP", "W SP.TXT", "~$A-1.{}",     ".DOT"};
  for (const char* name : names_tried) {
    t.file(std::string("probe/") + name, "x");
    const bool shown = !search("D:\\PROBE\\*.*", 0).empty();
    EXPECT_EQ(dos::search_shows(name), shown) << name;
    ::unlink((t / "probe/" + name).c_str());
  }
}

TEST_F(Find, DirectoriesAndDotEntriesOnlyWhenAsked) {
  auto m = search("D:\\AREA\\*.*", dos::kAttrDirectory);
  EXPECT_EQ(names(m), (V{".", "..", "NOEXT", "OLD.BAK", "PROG.EXE", "README.TXT", "SUB"}));
  EXPECT_EQ(m["SUB"].attrib, dos::kAttrDirectory);
  EXPECT_EQ(m["SUB"].size, 0u);
  EXPECT_EQ(m[".."].attrib, dos::kAttrDirectory);
  // The root of a drive has no "." or "..".
  auto root = search("D:\\*.*", dos::kAttrDirectory);
  EXPECT_EQ(names(root), (V{"AREA"}));
  // Asking for the volume label alone finds nothing.
  int end = 0;
  EXPECT_TRUE(search("D:\\AREA\\*.*", dos::kAttrVolume, &end).empty());
  EXPECT_EQ(end, dos::kErrNoMoreFiles);
}

TEST_F(Find, ReadOnlyFilesCarryTheirBit) {
  chmod((t / "area/old.bak").c_str(), 0444);
  auto m = search("D:\\AREA\\OLD.BAK", 0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m["OLD.BAK"].attrib, dos::kAttrReadOnly);
}

TEST_F(Find, WildcardsMatchAsOnDos) {
  struct Case {
    const char* pattern;
    V want;
  } cases[] = {
      {"D:\\AREA\\*.BAK", {"OLD.BAK"}},
      {"D:\\AREA\\*.bak", {"OLD.BAK"}},
      {"D:\\AREA\\*", {"NOEXT"}},  // no extension
      {"D:\\AREA\\????.*", {"OLD.BAK", "PROG.EXE"}},  // '?' also matches nothing at the end
      {"D:\\AREA\\?????.*", {"NOEXT", "OLD.BAK", "PROG.EXE"}},
      {"D:\\AREA\\P*.E?E", {"PROG.EXE"}},
      {"D:\\AREA\\R*X.TXT", {"README.TXT"}},  // after '*' the rest of the part is ignored
      {"D:\\AREA\\README.TXT", {"README.TXT"}},
      {"D:\\AREA\\readme.txt", {"README.TXT"}},
      {"D:\\AREA\\*.", {"NOEXT"}},
      {"D:\\AREA\\NOEXT", {"NOEXT"}},
      {"D:\\AREA\\OLD.BAKX", {"OLD.BAK"}},  // cut to 8.3 as DOS cuts it
      {"D:\\AREA\\X*.*", {}},
      {"D:/area/*.txt", {"README.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    int end = 0;
    auto m = search(c.pattern, 0, &end);
    EXPECT_EQ(names(m), c.want);
    EXPECT_EQ(end, dos::kErrNoMoreFiles);
  }
}

TEST_F(Find, BadPatternsAndPaths) {
  EXPECT_EQ(dos::find_first("D:\\NOWHERE\\*.*", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::find_first("D:\\AREA\\README.TXT\\*.*", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::find_first("D:\\AREA\\", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::find_first("D:\\..\\*.*", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::find_first("", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::find_first("D:\\AREA\\A|B", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  // find_next without a search, or after its end.
  dos::FindRecord rec = {};
  dos::set_dta(&rec);
  EXPECT_EQ(dos::find_next(), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrNoMoreFiles);
  ASSERT_EQ(dos::find_first("D:\\AREA\\OLD.BAK", 0), 0);
  EXPECT_EQ(dos::find_next(), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrNoMoreFiles);
  EXPECT_EQ(dos::find_next(), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrNoMoreFiles);
  dos::set_dta(nullptr);
}

TEST_F(Find, DatesAreDosPackedLocalTime) {
  t.touch("area/readme.txt", 2001, 12, 24, 18, 30, 58);
  t.touch("area/old.bak", 1970, 1, 2, 0, 0, 0);
  auto m = search("D:\\AREA\\*.*", 0);
  EXPECT_EQ(m["README.TXT"].date, (21 << 9) | (12 << 5) | 24);
  EXPECT_EQ(m["README.TXT"].time, (18 << 11) | (30 << 5) | 29);
  EXPECT_EQ(m["OLD.BAK"].date, (1 << 5) | 1);
  EXPECT_EQ(m["OLD.BAK"].time, 0);
}

// The packed time straight from localtime_r, for every second of a
// year, as searches report it.
void packed_by_localtime(int64_t mtime, uint16_t* date, uint16_t* time) {
  time_t t = static_cast<time_t>(mtime);
  struct tm tm;
  ASSERT_NE(localtime_r(&t, &tm), nullptr);
  *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Times of one day are worked out from the day's start; the days on which
// summer time begins and ends, their first and last seconds and a jump back
// and forth between days must still give what localtime_r gives.
TEST(FindDates, PackedTimesAgreeWithLocalTimeAcrossDaysAndClockChanges) {
  const char* saved = getenv("TZ");
  const std::string old_tz = saved != nullptr ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // A thread of its own starts with no day remembered from other tests.
  std::thread([] {
    const int64_t march_28_2021 = 1616886000;  // 00:00 CET, the day summer time begins
    const int64_t october_31_2021 = 1635631200;  // 00:00 CEST, the day it ends
    std::vector<int64_t> times;
    for (int64_t day : {march_28_2021, october_31_2021}) {
      for (int64_t t = day - 86400; t < day + 2 * 86400; t += 599) times.push_back(t);
      for (int64_t edge : {day - 1, day, day + 86399, day + 86400, day + 3599, day + 3600, day + 7199,
                           day + 7200, day + 10799, day + 10800})
        times.push_back(edge);
    }
    times.push_back(march_28_2021 + 40000);
    times.push_back(october_31_2021 - 40000);
    times.push_back(march_28_2021 + 40001);
    for (int64_t t : times) {
      uint16_t date = 0, time = 0, want_date = 0, want_time = 0;
      dos::detail::pack_time(t, &date, &time);
      packed_by_localtime(t, &want_date, &want_time);
      EXPECT_EQ(date, want_date) << t;
      EXPECT_EQ(time, want_time) << t;
    }
  }).join();
  if (saved != nullptr) {
    setenv("TZ", old_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(Find, SavedSearchRecordsInterleave) {
  t.file("other/x1.dat");
  t.file("other/x2.dat");
  dos::FindRecord a, b;
  dos::set_dta(&a);
  ASSERT_EQ(dos::find_first("D:\\AREA\\*.*", 0), 0);
  EXPECT_STREQ(a.name, "NOEXT");
  dos::FindRecord saved = a;
  // A second search through another record.
  dos::set_dta(&b);
  ASSERT_EQ(dos::find_first("D:\\OTHER\\*.DAT", 0), 0);
  EXPECT_STREQ(b.name, "X1.DAT");
  // And through the same record, after saving it.
  dos::set_dta(&a);
  ASSERT_EQ(dos::find_first("D:\\OTHER\\*.DAT", 0), 0);
  EXPECT_STREQ(a.name, "X1.DAT");
  a = saved;
  ASSERT_EQ(dos::find_next(), 0);
  EXPECT_STREQ(a.name, "OLD.BAK");
  dos::set_dta(&b);
  ASSERT_EQ(dos::find_next(), 0);
  EXPECT_STREQ(b.name, "X2.DAT");
  EXPECT_EQ(dos::find_next(), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrNoMoreFiles);
  dos::set_dta(&a);
  ASSERT_EQ(dos::find_next(), 0);
  EXPECT_STREQ(a.name, "PROG.EXE");
  dos::set_dta(nullptr);
  EXPECT_NE(dos::get_dta(), nullptr);
}

TEST_F(Find, ManySearchesStayBounded) {
  // Searches that are never finished give way to newer ones; the newest
  // keep working.
  dos::FindRecord recs[100];
  for (auto& r : recs) {
    dos::set_dta(&r);
    ASSERT_EQ(dos::find_first("D:\\AREA\\*.*", 0), 0);
  }
  dos::set_dta(&recs[99]);
  EXPECT_EQ(dos::find_next(), 0);
  dos::set_dta(&recs[0]);
  EXPECT_EQ(dos::find_next(), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrNoMoreFiles);
  dos::set_dta(nullptr);
}

TEST_F(Find, FileRemovedDuringASearchIsSkipped) {
  dos::FindRecord rec;
  dos::set_dta(&rec);
  ASSERT_EQ(dos::find_first("D:\\AREA\\*.*", 0), 0);
  EXPECT_STREQ(rec.name, "NOEXT");
  ASSERT_EQ(dos::unlink("D:\\AREA\\OLD.BAK"), 0);
  ASSERT_EQ(dos::find_next(), 0);
  EXPECT_STREQ(rec.name, "PROG.EXE");
  dos::set_dta(nullptr);
}

// Which host names a search shows, as what, and in which order: 8.3 names
// of the characters DOS allows, upper-cased (ASCII letters only), in byte
// order of the shown name, a name twice when two host spellings give it.
TEST(FindNames, OnlyDosNamesInTheirByteOrder) {
  ScratchDir t = ScratchDir::dos_drive('D');
  for (const char* host : {"ABCDEFGH.TXT", "abcdefghi.txt", "a.abcd", "NAME.", ".abc", "x+y.txt",
                           "~$a.tmp", "\xe9t\xe9.txt", "12345678", "a.b", "A", "ab", "b.txt",
                           "B.TXT", "a b.txt", "A.B.C", "{x}.`'", "abcdefgh.tx*"}) {
    t.file(std::string("area/") + host);
  }
  dos::FindRecord rec;
  dos::set_dta(&rec);
  V shown;
  for (int e = dos::find_first("D:\\AREA\\*.*", 0); e == 0; e = dos::find_next()) shown.push_back(rec.name);
  dos::set_dta(nullptr);
  EXPECT_EQ(shown, (V{"12345678", "A", "A.B", "AB", "ABCDEFGH.TXT", "B.TXT", "B.TXT", "{X}.`'",
                      "~$A.TMP", "\xe9T\xe9.TXT"}));
}

// A directory search taken whole must report what find_first and find_next
// report, entry for entry, and end with the same error.
struct Step {
  int code;
  uint16_t error;  // last_error() after a failed step
  std::string name;
  uint8_t attrib;
  uint32_t size;
  uint16_t date, time;
  bool operator==(const Step& o) const {
    return code == o.code && error == o.error && name == o.name && attrib == o.attrib &&
           size == o.size && date == o.date && time == o.time;
  }
};

std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << s.name << " code " << s.code << " error " << s.error << " attrib " << int{s.attrib}
            << " size " << s.size;
}

Step step_of(int code, const dos::FindRecord& r) {
  return code == 0 ? Step{0, 0, r.name, r.attrib, r.size, r.date, r.time}
                   : Step{code, dos::last_error(), "", 0, 0, 0, 0};
}

std::vector<Step> searched(const char* pattern, uint8_t attr) {
  std::vector<Step> steps;
  dos::FindRecord rec;
  dos::set_dta(&rec);
  for (int e = dos::find_first(pattern, attr);; e = dos::find_next()) {
    steps.push_back(step_of(e, rec));
    if (e != 0) break;
  }
  dos::set_dta(nullptr);
  return steps;
}

std::vector<Step> snapshot(const char* pattern, uint8_t attr,
                           dos::host::Host& host = dos::host::current()) {
  dos::SearchSnapshot snap;
  dos::plan_snapshot(pattern, attr, &snap);
  dos::take_snapshot(host, &snap);
  std::vector<Step> steps;
  dos::FindRecord rec{};
  for (size_t i = 0;; ++i) {
    const int e = dos::find_in_snapshot(snap, i, &rec);
    steps.push_back(step_of(e, rec));
    if (e != 0) break;
  }
  return steps;
}

// A host whose directory listings name one more entry, gone before it is
// stat'ed: a file removed between the listing and its stat.
class VanishingHost final : public dos::host::HostFilter {
 public:
  using HostFilter::HostFilter;
  int open_dir(const std::string& path, std::vector<std::string>* names, dos::host::Stat* st,
               std::unique_ptr<dos::host::Dir>* dir) override {
    int e = inner_.open_dir(path, names, st, dir);
    if (e == 0) names->push_back("GONE.ZIP");
    return e;
  }
};

class Snapshot : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
  void SetUp() override {
    t.file("Mixed/readme.txt", "hello");
    t.file("Mixed/PROG.EXE", std::string(300, 'p'));
    t.file("Mixed/Prog.exe", "second spelling");
    t.file("Mixed/two.dots.txt", "skip");
    t.file("Mixed/.hidden", "skip");
    t.dir("Mixed/Sub");
    ASSERT_EQ(0, ::mkfifo((t / "Mixed/PIPE.ZIP").c_str(), 0644));
    ASSERT_EQ(0, ::symlink("/dev/null", (t / "Mixed/DEVICE.ZIP").c_str()));
    ::chmod((t / "Mixed/readme.txt").c_str(), 0444);
    t.touch("Mixed/PROG.EXE", 1993, 7, 14, 9, 30);
    // More files than the directory cache holds.
    for (int i = 0; i < 1700; ++i) {
      char name[16];
      snprintf(name, sizeof name, i % 2 ? "big/f%04d.zip" : "big/F%04d.ZIP", i);
      t.file(name, std::string(static_cast<size_t>(i % 7), 'x'));
    }
  }
};

TEST_F(Snapshot, ReportsWhatTheSearchReports) {
  const struct {
    const char* pattern;
    uint8_t attr;
  } cases[] = {
      {"D:\\MIXED\\*.*", 0},
      {"D:\\mixed\\*.*", dos::kAttrDirectory},
      {"D:\\MIXED\\P*.*", 0},
      {"D:\\MIXED\\*.ZIP", 0},  // a FIFO and a device, neither reported
      {"D:\\BIG\\*.*", 0},
      {"D:\\*.*", dos::kAttrDirectory},  // a drive's root: no "." and ".."
      {"D:\\MIXED\\NONE.*", 0},
      {"D:\\MISSING\\*.*", 0},
      {"D:\\MIXED\\READ*.TXT\\*.*", 0},
      {"D:\\MIXED\\BAD|NAME", 0},
      {"D:\\MIXED\\*.*", dos::kAttrVolume},
      {"Q:\\*.*", 0},  // an unmapped drive
  };
  for (const auto& c : cases) {
    const std::vector<Step> expect = searched(c.pattern, c.attr);
    EXPECT_EQ(expect, snapshot(c.pattern, c.attr)) << c.pattern;
  }
  EXPECT_EQ(1701u, searched("D:\\BIG\\*.*", 0).size());
}

TEST_F(Snapshot, SkipsWhatVanishedBetweenListingAndStat) {
  VanishingHost vanishing(dos::host::posix());
  dos::host::install(&vanishing);
  const std::vector<Step> expect = searched("D:\\MIXED\\*.*", 0);
  const std::vector<Step> got = snapshot("D:\\MIXED\\*.*", 0);
  dos::host::install(nullptr);
  EXPECT_EQ(expect, got);
  EXPECT_EQ(searched("D:\\MIXED\\*.*", 0), got);
}

// A host that counts listings and shows every directory as unchanged for
// long, so that listings may be kept.
class SettledHost final : public dos::host::HostFilter {
 public:
  using HostFilter::HostFilter;
  int listings = 0;
  int list_dir(const std::string& path, std::vector<std::string>* names) override {
    ++listings;
    return inner_.list_dir(path, names);
  }
  int open_dir(const std::string& path, std::vector<std::string>* names, dos::host::Stat* st,
               std::unique_ptr<dos::host::Dir>* dir) override {
    ++listings;
    int e = inner_.open_dir(path, names, st, dir);
    settle(st);
    return e;
  }
  int stat(const std::string& path, dos::host::Stat* st) override {
    int e = inner_.stat(path, st);
    settle(st);
    return e;
  }

 private:
  static void settle(dos::host::Stat* st) {
    if (st->is_dir) st->mtime_ns = st->ctime_ns = 1000000000;
  }
};

// A worker reads the directory through the host it is handed, never
// through the one the DOS services use.
TEST_F(Snapshot, ReadsTheHostItIsGiven) {
  SettledHost given(dos::host::posix());
  EXPECT_EQ(searched("D:\\MIXED\\*.*", 0), snapshot("D:\\MIXED\\*.*", 0, given));
  EXPECT_EQ(1, given.listings);
}

TEST_F(Snapshot, SearchListingServesCaseBlindLookups) {
  // After a search of the directory, made now or taken whole, opening a
  // file spelled in another case on the host needs no listing of its own.
  for (const bool whole : {false, true}) {
    SettledHost settled(dos::host::posix());
    dos::host::install(&settled);
    const std::string dir = whole ? "D:\\BIG\\" : "D:\\MIXED\\";
    const std::string pattern = dir + "*.*";
    if (whole)
      snapshot(pattern.c_str(), 0);
    else
      searched(pattern.c_str(), 0);
    const int listings = settled.listings;
    const int h = dos::open((dir + (whole ? "F0001.ZIP" : "README.TXT")).c_str(), dos::kOpenRead);
    EXPECT_GE(h, 0) << whole;
    if (h >= 0) dos::close(h);
    EXPECT_EQ(listings, settled.listings) << whole;
    dos::host::install(nullptr);
  }
}

}  // namespace
