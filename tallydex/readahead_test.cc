// The read-ahead hands each entry the search an in-line search would make,
// whatever the workers do meanwhile.
#include "tallydex/readahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"
#include "testsupport/scratch_dir.h"

using namespace tallydex;

namespace {

// A host like the real one that cannot serve several threads, as the fault
// double cannot.
class OneThreadHost final : public dos::host::HostFilter {
 public:
  using HostFilter::HostFilter;
  bool thread_safe() const override { return false; }
};

// What a search reports: its error and its entries' names and sizes.
std::string shown(const dos::SearchSnapshot& s) {
  std::string text = "error " + std::to_string(s.error) + ":";
  for (const dos::FindRecord& r : s.found) text += " " + std::string(r.name) + "=" + std::to_string(r.size);
  return text;
}

std::string in_line(const char* dir) {
  dos::SearchSnapshot s;
  dos::plan_snapshot((std::string(dir) + "*.*").c_str(), 0, &s);
  dos::take_snapshot(dos::host::posix(), &s);
  return shown(s);
}

// Twenty areas, every fourth a CD-ROM one, one missing, one larger than
// the others, and the databases' directory among them.
class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int d = 0; d < kEntries; ++d) {
      FD_ENTRY& e = entries[d];
      e = FD_ENTRY{};
      char area[8];
      snprintf(area, sizeof area, "AREA%02d", d);
      snprintf(e.DIR_PATH, sizeof e.DIR_PATH, "D:\\%s\\", d == 7 ? "KV" : area);
      const int files = d == 7 || d == 11 ? 0 : d == 5 ? 400 : 3 + d;
      for (int i = 0; i < files; ++i)
        tree.file(std::string(area) + "/F" + std::to_string(i) + ".ZIP", std::string(static_cast<size_t>(i % 9), 'x'));
      e.CDROM = d % 4 == 3;
      e.NEXT = d + 1 < kEntries ? &entries[d + 1] : nullptr;
    }
    tree.file("KV/FILES_0.CTL", "data");
  }

  static constexpr int kEntries = 20;
  test_support::ScratchDir tree = test_support::ScratchDir::dos_drive('D');
  FD_ENTRY entries[kEntries];
};

TEST_F(ReadAheadTest, EachEntryGetsTheSearchMadeInLine) {
  const struct {
    size_t workers;
    bool cd_mode;
  } cases[] = {{1, false}, {3, false}, {3, true}, {8, false}};
  for (const auto& c : cases) {
    tallydex::ReadAhead ahead(dos::host::posix(), entries, "D:\\KV\\", c.cd_mode, c.workers);
    EXPECT_EQ(c.workers, ahead.workers());
    for (const FD_ENTRY& e : entries) {
      if (c.cd_mode && e.CDROM) continue;
      const std::unique_ptr<dos::SearchSnapshot> got = ahead.take(&e);
      if (&e == &entries[7]) {
        EXPECT_EQ(nullptr, got) << "the databases' directory is searched in-line";
        continue;
      }
      ASSERT_NE(nullptr, got) << e.DIR_PATH;
      EXPECT_EQ(in_line(e.DIR_PATH), shown(*got)) << e.DIR_PATH << " workers " << c.workers;
    }
  }
}

TEST_F(ReadAheadTest, SkippedEntriesAndChangedPathsAreNotHandedOn) {
  tallydex::ReadAhead ahead(dos::host::posix(), entries, "D:\\KV\\", false, 3);
  ASSERT_NE(nullptr, ahead.take(&entries[0]));
  // Planned by now: a ;PATH line of its listing names another directory.
  strcpy(entries[2].DIR_PATH, "D:\\AREA04\\");
  EXPECT_EQ(nullptr, ahead.take(&entries[2]));
  const std::unique_ptr<dos::SearchSnapshot> later = ahead.take(&entries[6]);
  ASSERT_NE(nullptr, later);
  EXPECT_EQ(in_line("D:\\AREA06\\"), shown(*later));
}

TEST_F(ReadAheadTest, NoWorkersForAHostOfOneThreadOrWhenNoneAreWanted) {
  OneThreadHost one(dos::host::posix());
  tallydex::ReadAhead on_one(one, entries, "D:\\KV\\", false, 3);
  tallydex::ReadAhead none(dos::host::posix(), entries, "D:\\KV\\", false, 0);
  for (tallydex::ReadAhead* ahead : {&on_one, &none}) {
    EXPECT_EQ(0u, ahead->workers());
    EXPECT_EQ(nullptr, ahead->take(&entries[0]));
  }
}

}  // namespace
