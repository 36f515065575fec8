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
#include "testsupport/faults.h"
#include "tallydex/filerec.h"
#include "testsupport/scratch_dir.h"

using namespace tallydex;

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

  test_support::ScratchDir tree = test_support::ScratchDir::dos_drive('D');
};

// A run commits little: the marker's claim, each database's mark and the
// directory before it, the ten new files and the directory at the end.
// KV_NOSYNC=1 leaves every commit out.
TEST_F(InProcessRun, FewCommitsAndNoneWithTheOptOut) {
  std::string out;
  ASSERT_EQ(0, run({}, &out));
  const auto commits = [] {
    return dos::faults::calls(dos::faults::Op::Sync) + dos::faults::calls(dos::faults::Op::SyncDir);
  };
  dos::faults::clear();
  ASSERT_EQ(0, run({}, &out));
  EXPECT_GT(commits(), 10);
  EXPECT_LE(commits(), 22);
  setenv("KV_NOSYNC", "1", 1);
  dos::faults::clear();
  ASSERT_EQ(0, run({}, &out));
  unsetenv("KV_NOSYNC");
  EXPECT_EQ(0, commits());
}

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
    for (const auto& e : std::filesystem::directory_iterator(tree / "KV"))
      files[e.path().filename().string()] = tree.contents("KV/" + e.path().filename().string());
    return files;
  }
  void set_kv(const Files& files) const {
    std::filesystem::remove_all(tree / "KV");
    for (const auto& [name, bytes] : files) tree.file("KV/" + name, bytes);
  }
  // The databases callers see, FILES_n.CTL and FILES_n.IDX.
  static Files catalogue(const Files& kv) {
    Files out;
    for (const auto& [name, bytes] : kv)
      if (name.rfind("FILES_", 0) == 0) out[name] = bytes;
    return out;
  }
  // Every file of the last complete catalogue is still there in `stopped`,
  // under its own name or set aside.
  static void expect_catalogue_kept(const Files& base, const Files& stopped, int k) {
    for (const auto& [name, bytes] : catalogue(base)) {
      const auto now = stopped.find(name);
      const auto aside = stopped.find("O" + name);
      EXPECT_TRUE((now != stopped.end() && now->second == bytes) ||
                  (aside != stopped.end() && aside->second == bytes))
          << name << " lost when stopped after " << k << " changes";
    }
  }

  test_support::ScratchDir tree = test_support::ScratchDir::dos_drive('D');
};

// Writes that fail part-way through a run: the run ends with the cause on
// standard error and exit 1, no refusal is called a duplicate, and the last
// complete catalogue is what callers see.
TEST_F(InterruptedRun, FailedWritesEndTheRunAndKeepTheCatalogue) {
  ASSERT_EQ(0, quiet_run({}));
  dos::faults::clear();
  ASSERT_EQ(0, quiet_run({}));
  // Writes to the databases: all but the run marker's (its five bytes, then
  // one state for each database).
  const int writes = dos::faults::calls(dos::faults::Op::Write) - 6;
  const Files before = catalogue(kv());
  struct Case {
    const char* what;
    bool cd;
    uint16_t error;  // 0: the disk is full
    int skip;        // writes that go through first
    const char* reason;
  } const cases[] = {
      {"disk full during the carry-over", true, 0, 20, "No space left on device"},
      // The new databases' writes wait in memory until every directory is
      // read, and go out before the totals.
      {"disk full while the databases are written", false, 0, 12, "No space left on device"},
      {"I/O error while the databases are written", false, dos::kErrWriteFault, 15,
       "Input/output error"},
      {"disk full at the last header record", false, 0, -1, "No space left on device"},
  };
  for (const Case& c : cases) {
    dos::faults::clear();
    if (c.error == 0)
      dos::faults::write_nothing(100000, "FILES_", c.skip < 0 ? writes - 1 : c.skip);
    else
      dos::faults::fail(dos::faults::Op::Write, 100000, c.error, "FILES_", c.skip);
    std::vector<const char*> args = {"tallydex"};
    if (c.cd) args.push_back("/CD");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = TALLYDEX_MAIN(static_cast<int>(args.size()), args.data());
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    dos::faults::clear();
    dos::reset_for_tests();
    EXPECT_EQ(1, code) << c.what;
    EXPECT_EQ(c.skip < 0, out.find("Files processed.") != std::string::npos) << c.what;
    EXPECT_EQ(std::string::npos, out.find("possible duplicate")) << c.what;
    EXPECT_EQ(std::string::npos, out.find("Unable to add")) << c.what;
    EXPECT_NE(std::string::npos, err.find(c.reason)) << c.what << ": " << err;
    EXPECT_NE(std::string::npos, err.find(tree / "KV/FILES_")) << c.what << ": " << err;
    EXPECT_EQ(before, catalogue(kv())) << c.what;
    EXPECT_FALSE(tree.exists("KV/TALLYDEX.RUN")) << c.what;
  }
}

// A disk that fills at any write of the databases, in a run whose
// databases grow their indexes: the run says the disk is full, whichever
// held write met it, never a made-up input/output error.
TEST_F(InterruptedRun, AFullDiskAtAnyWriteIsCalledSo) {
  std::string big;
  for (int i = 1; i <= 1600; ++i) {
    const std::string name = "B" + std::to_string(i) + ".ZIP";
    tree.file("B/" + name, "b");
    big += name + "\r\n";
  }
  tree.file("B/FILES.BBS", big);
  tree.file("KV/KVDIR.BBS", tree.contents("KV/KVDIR.BBS") + "A D:\\B\r\n");
  for (const bool cd : {false, true}) {
    ASSERT_EQ(0, quiet_run({}));
    dos::faults::clear();
    std::vector<const char*> args = {"tallydex"};
    if (cd) args.push_back("/CD");
    ASSERT_EQ(0, quiet_run(std::vector<const char*>(args.begin() + 1, args.end())));
    const int writes = dos::faults::calls(dos::faults::Op::Write);
    for (int skip = 0; skip < writes; ++skip) {
      const Files kept = kv();
      dos::faults::clear();
      dos::faults::write_nothing(100000, "FILES_", skip);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const int code = TALLYDEX_MAIN(static_cast<int>(args.size()), args.data());
      fflush(stdout);
      testing::internal::GetCapturedStdout();
      const std::string err = testing::internal::GetCapturedStderr();
      dos::faults::clear();
      dos::reset_for_tests();
      if (code == 0) break;  // past the run's last database write
      EXPECT_EQ(std::string::npos, err.find("Input/output error")) << (cd ? "/CD, " : "") << skip << ": " << err;
      EXPECT_NE(std::string::npos, err.find("No space left on device")) << (cd ? "/CD, " : "") << skip << ": " << err;
      set_kv(kept);
    }
  }
}

// The run marker cannot be written, when it is made or when a database's
// state is marked: the run ends with the cause on standard error. Before
// anything is renamed the catalogue is untouched; after, the marker stays
// and the next run puts the catalogue back.
TEST_F(InterruptedRun, FailedMarkerWritesEndTheRunAndKeepTheCatalogue) {
  ASSERT_EQ(0, quiet_run({}));
  ASSERT_EQ(0, quiet_run({}));
  const Files before = catalogue(kv());
  struct Case {
    const char* what;
    uint16_t error;  // 0: the disk is full
    int skip;        // marker writes that go through first
    const char* reason;
    bool renamed;    // a database was set aside before the failure
  } const cases[] = {
      {"disk full as the marker is made", 0, 0, "No space left on device", false},
      {"I/O error as the marker is made", dos::kErrWriteFault, 0, "Input/output error", false},
      {"disk full at the first mark", 0, 1, "No space left on device", true},
      {"I/O error at a later mark", dos::kErrWriteFault, 4, "Input/output error", true},
  };
  for (const Case& c : cases) {
    dos::faults::clear();
    if (c.error == 0)
      dos::faults::write_nothing(100000, "TALLYDEX.RUN", c.skip);
    else
      dos::faults::fail(dos::faults::Op::Write, 100000, c.error, "TALLYDEX.RUN", c.skip);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const char* args[] = {"tallydex"};
    const int code = TALLYDEX_MAIN(1, args);
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    dos::faults::clear();
    dos::reset_for_tests();
    EXPECT_EQ(1, code) << c.what;
    EXPECT_NE(std::string::npos,
              err.find("cannot write " + (tree / "KV/TALLYDEX.RUN") + ": " + c.reason))
        << c.what << ": " << err;
    if (c.renamed) {
      EXPECT_TRUE(tree.exists("KV/TALLYDEX.RUN")) << c.what;
    } else {
      EXPECT_EQ(before, catalogue(kv())) << c.what;
    }
    ASSERT_EQ(0, quiet_run({})) << c.what;
    EXPECT_EQ(before, catalogue(kv())) << c.what;
    EXPECT_FALSE(tree.exists("KV/TALLYDEX.RUN")) << c.what;
  }
}

TEST_F(InterruptedRun, NextRunBuildsWhatAFinishedRunWouldHaveLeft) {
  ASSERT_EQ(0, quiet_run({}));
  // The disc goes offline: its records live on only in the catalogue.
  std::filesystem::remove_all(tree / "CD");
  const Files base = kv();

  // What follows a finished /CD run: the next /CD run and the next plain one
  // (which, without the disc, is the smaller catalogue the sysop accepts).
  dos::faults::clear();
  ASSERT_EQ(0, quiet_run({"/CD"}));
  const int changes = dos::faults::changes();
  const Files finished = kv();
  ASSERT_EQ(0, quiet_run({"/CD"}));
  const Files next_cd = catalogue(kv());
  set_kv(finished);
  ASSERT_EQ(0, quiet_run({"--accept-shrink"}));
  const Files next_plain = catalogue(kv());
  ASSERT_GT(changes, 50);

  for (int k = 0; k <= changes; ++k) {
    set_kv(base);
    dos::faults::clear();
    dos::faults::stop_after(k);
    quiet_run({"/CD"});
    dos::faults::clear();
    const Files stopped = kv();

    expect_catalogue_kept(base, stopped, k);

    EXPECT_EQ(0, quiet_run({"/CD"})) << k;
    EXPECT_EQ(next_cd, catalogue(kv())) << "/CD run after a run stopped after " << k;
    EXPECT_FALSE(tree.exists("KV/TALLYDEX.RUN")) << k;
    set_kv(stopped);
    EXPECT_EQ(0, quiet_run({"--accept-shrink"})) << k;
    EXPECT_EQ(next_plain, catalogue(kv())) << "plain run after a run stopped after " << k;
    if (HasFailure()) return;
  }
}

// A run that fails because its catalogue shrank below half puts the last
// complete one back; stopped at any point of that, the next run (failing
// the same way) leaves that catalogue byte for byte and no marker.
TEST_F(InterruptedRun, AShrunkRunStoppedAnywhereKeepsTheCatalogue) {
  ASSERT_EQ(0, quiet_run({}));
  const Files base = kv();
  tree.file("CD/FILES.BBS", "DISC1.ARJ\r\n");
  dos::faults::clear();
  ASSERT_EQ(1, quiet_run({}));
  const int changes = dos::faults::changes();
  ASSERT_EQ(catalogue(base), catalogue(kv()));
  ASSERT_GT(changes, 20);

  for (int k = 0; k <= changes; ++k) {
    set_kv(base);
    dos::faults::clear();
    dos::faults::stop_after(k);
    quiet_run({});
    dos::faults::clear();
    const Files stopped = kv();
    expect_catalogue_kept(base, stopped, k);
    EXPECT_EQ(1, quiet_run({})) << k;
    EXPECT_EQ(catalogue(base), catalogue(kv())) << "stopped after " << k;
    EXPECT_FALSE(tree.exists("KV/TALLYDEX.RUN")) << k;
    if (HasFailure()) return;
  }
}

}  // namespace
