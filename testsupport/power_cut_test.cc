// The power-cut double: what a cut may leave of unsynced writes and
// directory steps, and what a sync makes sure of.
#include "testsupport/power_cut.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "testsupport/scratch_dir.h"

namespace {

using dos::power_cut::DiskState;
using test_support::ScratchDir;

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::faults::clear();
    t.file("OLD.DAT", "old");
  }

  // A run: OLD.DAT rewritten and committed, NEW.DAT made and written,
  // then renamed to MOVED.DAT, with the directory committed only when
  // asked.
  std::vector<dos::power_cut::Moment> run(bool syncs_count, bool commit_dir) {
    dos::power_cut::start(t.path(), syncs_count);
    const int old = dos::open("D:\\OLD.DAT", dos::kOpenReadWrite);
    EXPECT_EQ(dos::write(old, "OLD!", 4), 4);
    EXPECT_EQ(dos::commit(old), 0);
    const int h = dos::create("D:\\NEW.DAT");
    EXPECT_EQ(dos::write(h, "fresh", 5), 5);
    EXPECT_EQ(dos::commit(h), 0);
    dos::close(h);
    dos::close(old);
    EXPECT_EQ(dos::rename("D:\\NEW.DAT", "D:\\MOVED.DAT"), 0);
    if (commit_dir) {
      EXPECT_EQ(dos::commit_dir("D:\\"), 0);
    }
    return dos::power_cut::stop();
  }

  // Every state a cut at the end may leave, each as "NAME=bytes;...".
  static std::set<std::string> at_end(const std::vector<dos::power_cut::Moment>& moments) {
    std::set<std::string> out;
    for (const DiskState& s : dos::power_cut::states(moments.back(), 1000)) {
      std::string line;
      for (const auto& [name, bytes] : s.dirs.at("")) line += name + "=" + bytes + ";";
      out.insert(line);
    }
    return out;
  }

  ScratchDir t = ScratchDir::dos_drive('D');
};

TEST_F(PowerCut, SyncedBytesStayAndDirectoryStepsComeInTheirOrder) {
  const auto moments = run(true, false);
  ASSERT_EQ(3u, moments.size());  // two file syncs and the end
  EXPECT_EQ(2, static_cast<int>(moments.size()) - 1);
  const std::set<std::string> states = at_end(moments);
  // The directory's two steps, as a prefix: nothing, the new file under
  // its first name, or renamed; its synced bytes with it. OLD.DAT's
  // rewrite was synced.
  const std::set<std::string> expected = {"OLD.DAT=OLD!;", "NEW.DAT=fresh;OLD.DAT=OLD!;",
                                          "MOVED.DAT=fresh;OLD.DAT=OLD!;"};
  EXPECT_EQ(expected, states);
}

TEST_F(PowerCut, CommittedDirectoryKeepsItsNames) {
  const std::set<std::string> states = at_end(run(true, true));
  EXPECT_EQ(std::set<std::string>{"MOVED.DAT=fresh;OLD.DAT=OLD!;"}, states);
}

// Before the first sync, the rewrite may be lost, kept, or kept as its new
// length with zeros past the old bytes.
TEST_F(PowerCut, UnsyncedWritesMayBeLostOrZeroed) {
  const auto moments = run(true, true);
  std::set<std::string> old_bytes;
  for (const DiskState& s : dos::power_cut::states(moments.front(), 1000))
    old_bytes.insert(s.dirs.at("").at("OLD.DAT"));
  EXPECT_EQ((std::set<std::string>{"old", "OLD!", std::string("old\0", 4)}), old_bytes);
}

// A disk that ignores syncs keeps nothing of them: the cut at the end may
// still lose the rewrite and the new file.
TEST_F(PowerCut, IgnoredSyncsMakeNothingDurable) {
  const auto moments = run(false, true);
  const std::set<std::string> states = at_end(moments);
  EXPECT_TRUE(states.count("OLD.DAT=old;")) << *states.begin();
  EXPECT_TRUE(states.count("MOVED.DAT=;OLD.DAT=old;"));
}

TEST_F(PowerCut, RestoreMakesTheDirectoryHoldTheState) {
  const auto moments = run(true, false);
  const std::vector<DiskState> states = dos::power_cut::states(moments.back(), 1000);
  ASSERT_FALSE(states.empty());
  dos::power_cut::restore(states.front(), t.path());
  EXPECT_EQ("OLD!", t.contents("OLD.DAT"));
  EXPECT_FALSE(t.exists("MOVED.DAT"));
}

}  // namespace
