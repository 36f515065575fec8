// A power cut at any sync of a run, or after it: once the next run has put
// back what the cut left, the catalogue it sets aside is the last complete
// one or the new one, and the new one when the cut run had exited 0.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "testsupport/power_cut.h"
#include "tallydex/run.h"
#include "testsupport/scratch_dir.h"

namespace {

using Files = std::map<std::string, std::string>;

// At most this many disk states for each moment of a run: the corners
// come first, and the suite stays fast (it runs under the sanitizers too).
constexpr size_t kStatesPerMoment = 8;

class PowerCutRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KVPATH", "D:\\KV\\", 1);
    clk::use_virtual();
    dos::faults::clear();
    std::string disc;
    for (int i = 1; i <= 8; ++i) {
      const std::string name = "DISC" + std::to_string(i) + ".ARJ";
      tree.file("CD/" + name, std::string(static_cast<size_t>(i), 'c'));
      disc += name + "\r\n";
    }
    tree.file("CD/FILES.BBS", disc);
    area(6);
    tree.file("KV/KVDIR.BBS", "=C D:\\CD,Disc,D:\\CD\\FILES.BBS,CD\r\nA D:\\A\r\n");
  }
  void TearDown() override {
    dos::faults::clear();
    clk::use_real();
    unsetenv("KVPATH");
  }

  // The file area with `count` listed files.
  void area(int count) const {
    std::string listing;
    for (int i = 1; i <= count; ++i) {
      const std::string name = "AREA" + std::to_string(i) + ".ZIP";
      tree.file("A/" + name, std::string(static_cast<size_t>(i), 'a'));
      listing += name + "\r\n";
    }
    tree.file("A/FILES.BBS", listing);
  }

  int quiet_run(std::vector<const char*> args) {
    args.insert(args.begin(), "tallydex");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = TALLYDEX_MAIN(static_cast<int>(args.size()), args.data());
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // The next run starts as a new process would: no handle left open.
    dos::reset_for_tests();
    return code;
  }

  // The ten files of a catalogue: FILES_n (prefix "") or the set a run put
  // aside (prefix "O"), under the names FILES_n.
  Files catalogue(const std::string& prefix) const {
    Files out;
    for (int n = 0; n < 5; ++n) {
      for (const char* ext : {".CTL", ".IDX"}) {
        const std::string name = "FILES_" + std::to_string(n) + ext;
        if (tree.exists("KV/" + prefix + name)) out[name] = tree.contents("KV/" + prefix + name);
      }
    }
    return out;
  }

  // Runs tallydex with args under the power-cut double, after prepare()
  // has left the tree where the run starts and the last complete
  // catalogue in *before. Then, for every disk state a cut may leave, runs
  // tallydex with next_args and compares the catalogue it sets aside with
  // the last complete one and the new one. Each mismatch, described. A run
  // expected to fail (exit 1) leaves no new catalogue of its own.
  std::vector<std::string> losses(const std::vector<const char*>& args,
                                  const std::vector<const char*>& next_args, bool syncs_count,
                                  int expected_code = 0) {
    const std::string kv = tree / "KV";
    dos::power_cut::start(kv, syncs_count);
    const int code = quiet_run(args);
    const std::vector<dos::power_cut::Moment> moments = dos::power_cut::stop();
    EXPECT_EQ(expected_code, code);
    const Files after = catalogue("");
    if (expected_code == 0) {
      EXPECT_NE(before, after);
    } else {
      EXPECT_EQ(before, after);
    }
    std::vector<std::string> found;
    std::set<std::string> seen;  // states already checked, for what they must hold
    for (const dos::power_cut::Moment& m : moments) {
      const bool acknowledged = &m == &moments.back() && code == 0;
      for (const dos::power_cut::DiskState& s : dos::power_cut::states(m, kStatesPerMoment)) {
        if (!seen.insert(key(s, acknowledged)).second) continue;
        dos::power_cut::restore(s, kv);
        dos::power_cut::start(kv, true, false);
        const int next = quiet_run(next_args);
        dos::power_cut::stop();
        const Files kept = catalogue("O");
        if (next != 0) {
          found.push_back(m.what + ": the next run failed");
        } else if (kept != after && (acknowledged || kept != before)) {
          found.push_back(m.what + ": the next run set aside " +
                          (kept == before ? "the last complete catalogue, not the acknowledged one"
                                          : "neither complete catalogue"));
        }
      }
    }
    return found;
  }

  static std::string key(const dos::power_cut::DiskState& s, bool acknowledged) {
    std::string k(1, acknowledged ? 'A' : '-');
    for (const auto& [dir, files] : s.dirs)
      for (const auto& [name, bytes] : files) k += dir + "/" + name + '\0' + std::to_string(bytes.size()) + ':' + bytes;
    return k;
  }

  std::string summary(const std::vector<std::string>& found) const {
    return found.empty() ? "" : std::to_string(found.size()) + " states, first: " + found.front();
  }

  Files before;
  test_support::ScratchDir tree = test_support::ScratchDir::dos_drive('D');
};

TEST_F(PowerCutRun, PlainRun) {
  ASSERT_EQ(0, quiet_run({}));
  before = catalogue("");
  area(7);
  const std::vector<std::string> found = losses({}, {}, true);
  EXPECT_TRUE(found.empty()) << summary(found);
}

// The disc is offline: its records live on only through the carry-over.
TEST_F(PowerCutRun, CdRun) {
  ASSERT_EQ(0, quiet_run({}));
  std::filesystem::remove_all(tree / "CD");
  area(7);
  ASSERT_EQ(0, quiet_run({"/CD"}));
  before = catalogue("");
  area(8);
  const std::vector<std::string> found = losses({"/CD"}, {"/CD"}, true);
  EXPECT_TRUE(found.empty()) << summary(found);
}

// A run killed part-way through setting the databases aside and creating
// new ones: the next run puts the last complete catalogue back first.
TEST_F(PowerCutRun, RunAfterAKilledRun) {
  ASSERT_EQ(0, quiet_run({}));
  dos::faults::clear();
  ASSERT_EQ(0, quiet_run({}));
  const int changes = dos::faults::changes();
  before = catalogue("");
  area(7);
  dos::faults::clear();
  dos::faults::stop_after(changes / 3);
  quiet_run({});
  dos::faults::clear();
  ASSERT_TRUE(tree.exists("KV/TALLYDEX.RUN"));
  const std::vector<std::string> found = losses({}, {}, true);
  EXPECT_TRUE(found.empty()) << summary(found);
}

// A run whose catalogue shrank below half fails and puts the last complete
// one back: cut anywhere, that one survives, and the next run (accepting a
// smaller catalogue) sets it aside.
TEST_F(PowerCutRun, RunThatShrankBelowHalf) {
  ASSERT_EQ(0, quiet_run({}));
  before = catalogue("");
  tree.file("CD/FILES.BBS", "DISC1.ARJ\r\n");
  area(2);
  const std::vector<std::string> found = losses({}, {"--accept-shrink"}, true, 1);
  EXPECT_TRUE(found.empty()) << summary(found);
}

// The test finds what a run that syncs nothing loses.
TEST_F(PowerCutRun, ARunWithoutSyncsLosesTheCatalogue) {
  ASSERT_EQ(0, quiet_run({}));
  before = catalogue("");
  area(7);
  EXPECT_FALSE(losses({}, {}, false).empty());
}

}  // namespace
