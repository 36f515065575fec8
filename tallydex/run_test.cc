// Whole runs inside the test process, where the virtual clock and injected
// faults reach them.
#include "tallydex/run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/faults.h"
#include "testsupport/test_tree.h"
#include "tallydex/filerec.h"

namespace {

class InProcessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KVPATH", "D:\\KV\\", 1);
    clk::use_virtual();
    clk::reset_wait_counters();
    dos::faults::clear();
    std::string listing;
    for (int i = 1; i <= 20; ++i) {
      const std::string name = "C" + std::to_string(i) + ".ZIP";
      tree.file("CD/" + name, "disc");
      listing += name + "\r\n";
    }
    tree.file("CD/FILES.BBS", listing);
    tree.file("KV/KVDIR.BBS", "=C D:\\CD,Disc,D:\\CD\\FILES.BBS,CD\r\n");
  }
  void TearDown() override {
    dos::faults::clear();
    clk::use_real();
    unsetenv("KVPATH");
  }

  int run(std::vector<const char*> args, std::string* out) {
    args.insert(args.begin(), "tallydex");
    testing::internal::CaptureStdout();
    const int code = TALLYDEX_MAIN(static_cast<int>(args.size()), args.data());
    fflush(stdout);
    *out = testing::internal::GetCapturedStdout();
    return code;
  }

  // Records in database n with the CD-ROM mark.
  int cd_records(int n) const {
    const std::string data = tree.contents("KV/FILES_" + std::to_string(n) + ".CTL");
    int count = 0;
    for (size_t at = FILE_REC_LEN; at + FILE_REC_LEN <= data.size(); at += FILE_REC_LEN)
      count += data[at + REC_CDROM] != 0;
    return count;
  }

  testing_tree::Tree tree;
};

TEST_F(InProcessRun, UnreadableOldDatabaseIsLeftAfterTheRetries) {
  std::string out;
  ASSERT_EQ(0, run({}, &out));
  int before[kDatabases];
  int total = 0;
  for (int n = 0; n < kDatabases; ++n) total += before[n] = cd_records(n);
  ASSERT_EQ(20, total);
  ASSERT_GT(before[0], 0);

  // Every read of the old database 0 fails: its first record is retried 30
  // times, 750 ms apart, then that database is left and the next one read.
  dos::faults::fail(dos::faults::Op::Read, 1000, dos::kErrReadFault, "OFILES_0.CTL");
  clk::reset_wait_counters();
  ASSERT_EQ(0, run({"/CD"}, &out));
  EXPECT_EQ(30u * 750u, clk::waited_ms());
  EXPECT_EQ(0, cd_records(0));
  for (int n = 1; n < kDatabases; ++n) EXPECT_EQ(before[n], cd_records(n)) << n;
  EXPECT_EQ(std::string::npos, out.find("CDROM: Unable"));
}

TEST_F(InProcessRun, RunsAgainInTheSameProcess) {
  std::string first;
  std::string second;
  ASSERT_EQ(0, run({}, &first));
  ASSERT_EQ(0, run({}, &second));
  EXPECT_NE(std::string::npos, first.find("\n   20 Files processed."));
  EXPECT_NE(std::string::npos, second.find("\n   20 Files processed."));
  EXPECT_EQ(std::string::npos, second.find("Duplicate file name"));
  EXPECT_EQ(0u, clk::waited_ms());
}

// A /CD run stopped dead at each of its file-changing calls in turn: a
// complete catalogue is on disk at every moment, and the next run, with or
// without /CD, builds exactly what it builds after a run that finished.
class InterruptedRun : public ::testing::Test {
 protected:
  using Files = std::map<std::string, std::string>;

  void SetUp() override {
    setenv("KVPATH", "D:\\KV\\", 1);
    clk::use_virtual();
    dos::faults::clear();
    std::string disc;
    for (int i = 1; i <= 30; ++i) {
      const std::string name = "DISC" + std::to_string(i) + ".ARJ";
      tree.file("CD/" + name, std::string(static_cast<size_t>(i), 'c'));
      disc += name + "\r\n";
    }
    tree.file("CD/FILES.BBS", disc);
    std::string area;
    for (int i = 1; i <= 12; ++i) {
      const std::string name = "AREA" + std::to_string(i) + ".ZIP";
      tree.file("A/" + name, std::string(static_cast<size_t>(i), 'a'));
      area += name + "\r\n";
    }
    tree.file("A/FILES.BBS", area);
    tree.file("KV/KVDIR.BBS", "=C D:\\CD,Disc,D:\\CD\\FILES.BBS,CD\r\nA D:\\A\r\n");
  }
  void TearDown() override {
    dos::faults::clear();
    clk::use_real();
    unsetenv("KVPATH");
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

  Files kv() const {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(tree.host("KV")))
      files[e.path().filename().string()] = tree.contents("KV/" + e.path().filename().string());
    return files;
  }
  void set_kv(const Files& files) const {
    std::filesystem::remove_all(tree.host("KV"));
    for (const auto& [name, bytes] : files) tree.file("KV/" + name, bytes);
  }
  // The databases callers see, FILES_n.CTL and FILES_n.IDX.
  static Files catalogue(const Files& kv) {
    Files out;
    for (const auto& [name, bytes] : kv)
      if (name.rfind("FILES_", 0) == 0) out[name] = bytes;
    return out;
  }

  testing_tree::Tree tree;
};

TEST_F(InterruptedRun, NextRunBuildsWhatAFinishedRunWouldHaveLeft) {
  ASSERT_EQ(0, quiet_run({}));
  // The disc goes offline: its records live on only in the catalogue.
  std::filesystem::remove_all(tree.host("CD"));
  const Files base = kv();

  // What follows a finished /CD run: the next /CD run and the next plain one.
  dos::faults::clear();
  ASSERT_EQ(0, quiet_run({"/CD"}));
  const int changes = dos::faults::changes();
  const Files finished = kv();
  ASSERT_EQ(0, quiet_run({"/CD"}));
  const Files next_cd = catalogue(kv());
  set_kv(finished);
  ASSERT_EQ(0, quiet_run({}));
  const Files next_plain = catalogue(kv());
  ASSERT_GT(changes, 50);

  for (int k = 0; k <= changes; ++k) {
    set_kv(base);
    dos::faults::clear();
    dos::faults::stop_after(k);
    quiet_run({"/CD"});
    dos::faults::clear();
    const Files stopped = kv();

    // Every file of the last complete catalogue is still there, under its
    // own name or set aside.
    for (const auto& [name, bytes] : catalogue(base)) {
      const auto now = stopped.find(name);
      const auto aside = stopped.find("O" + name);
      EXPECT_TRUE((now != stopped.end() && now->second == bytes) ||
                  (aside != stopped.end() && aside->second == bytes))
          << name << " lost when stopped after " << k << " changes";
    }

    EXPECT_EQ(0, quiet_run({"/CD"})) << k;
    EXPECT_EQ(next_cd, catalogue(kv())) << "/CD run after a run stopped after " << k;
    EXPECT_FALSE(tree.exists("KV/TALLYDEX.RUN")) << k;
    set_kv(stopped);
    EXPECT_EQ(0, quiet_run({})) << k;
    EXPECT_EQ(next_plain, catalogue(kv())) << "plain run after a run stopped after " << k;
    if (HasFailure()) return;
  }
}

}  // namespace
