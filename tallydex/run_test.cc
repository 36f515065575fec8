// Whole runs inside the test process, where the virtual clock and injected
// faults reach them.
#include "tallydex/run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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

}  // namespace
