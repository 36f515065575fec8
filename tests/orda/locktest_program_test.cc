// orda locktest on this machine's own file system, both roles played by
// processes here, and --lock-wait: a shared store held by another program
// is given up on after the seconds asked.
#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/hex.h"
#include "testsupport/child_process.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace orda_tool_test {
namespace {

using test_support::Child;
using test_support::Outcome;
using test_support::ScratchDir;
using test_support::run_program;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LockTestProgram : public ::testing::Test {
 protected:
  Outcome orda(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(ORDA_BIN, {args, input, dir_.path(), {}});
  }
  ScratchDir dir_{"locktest"};
};

TEST_F(LockTestProgram, AloneItVouchesForThisMachineOnly) {
  Outcome o = orda({"locktest", dir_.path()});
  EXPECT_EQ(0, o.code) << o.err;
  EXPECT_TRUE(has(o.out, "work on this machine")) << o.out;
  EXPECT_TRUE(has(o.out, "says nothing about other machines")) << o.out;
  EXPECT_TRUE(has(o.out, "--hold 30")) << o.out;
  EXPECT_FALSE(dir_.exists("LOCKTEST.TMP"));
}

// A holder in one process and probes in others: refused while it holds,
// granted once it has ended, and no probe without a holder's file.
TEST_F(LockTestProgram, ProbeIsRefusedWhileTheHolderHoldsAndGrantedAfter) {
  Outcome o = orda({"locktest", dir_.path(), "--probe"});
  EXPECT_EQ(3, o.code);
  EXPECT_TRUE(has(o.err, "LOCKTEST.TMP does not exist")) << o.err;

  Child holder({ORDA_BIN, "locktest", dir_.path(), "--hold", "60"});
  std::string line;
  ASSERT_TRUE(holder.read_line(&line)) << holder.err();
  EXPECT_TRUE(has(line, "Holding the lock on " + (dir_ / "LOCKTEST.TMP") + " for 60 seconds")) << line;

  o = orda({"locktest", dir_.path(), "--probe"});
  EXPECT_EQ(0, o.code) << o.err;
  EXPECT_TRUE(has(o.out, "Refused")) << o.out;
  // Neither a second holder nor the test alone gets the lock.
  o = orda({"locktest", dir_.path(), "--hold", "1"});
  EXPECT_EQ(3, o.code);
  EXPECT_TRUE(has(o.err, "locked by another program")) << o.err;
  o = orda({"locktest", dir_.path()});
  EXPECT_EQ(3, o.code);
  EXPECT_TRUE(has(o.err, "locked by another program")) << o.err;

  holder.kill();
  o = orda({"locktest", dir_.path(), "--probe"});
  EXPECT_EQ(3, o.code);
  EXPECT_TRUE(has(o.err, "granted")) << o.err;
  EXPECT_TRUE(dir_.exists("LOCKTEST.TMP"));
}

TEST_F(LockTestProgram, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"locktest", dir_.path(), "--hold", "0"},
           {"locktest", dir_.path(), "--hold", "x"},
           {"locktest", dir_.path(), "--hold", "5", "--probe"},
           {"locktest"},
           {"--lan", "--lock-wait", "0", "get", "ST", "K"},
           {"--lan", "--lock-wait", "3601", "get", "ST", "K"}}) {
    Outcome o = orda(args);
    EXPECT_EQ(64, o.code) << args.back() << ": " << o.err;
  }
}

// A program that holds a shared store's data lock: --lock-wait gives up on
// it after the seconds asked, for a single command and for a batch line.
TEST_F(LockTestProgram, LockWaitGivesUpOnAStoreHeldElsewhere) {
  ASSERT_EQ(0, orda({"create", "ST"}).code);
  const int held = dos::open(dos::from_host_path(dir_ / "ST.CTL").c_str(), dos::kOpenReadWrite | dos::kDenyNone);
  ASSERT_GE(held, 5);
  ASSERT_EQ(0, dos::lock(held, 0, 112, 0));
  std::string rec(112, '\0');
  rec.replace(1, 3, "KEY");
  const std::string hex = to_hex(rec);
  Child add({ORDA_BIN, "--lan", "--lock-wait", "1", "add", dir_ / "ST", "KEY"});
  Child batch({ORDA_BIN, "--lan", "--lock-wait=1", "batch", dir_ / "ST"});
  add.send(hex);
  add.close_input();
  batch.send("add KEY " + hex + "\n");
  batch.close_input();
  EXPECT_EQ("", add.read_rest());
  EXPECT_EQ(3, add.wait());
  EXPECT_TRUE(has(add.err(), "locked by another program")) << add.err();
  EXPECT_EQ("-1 locked\n", batch.read_rest());
  EXPECT_EQ(3, batch.wait());
  EXPECT_TRUE(has(batch.err(), "locked by another program")) << batch.err();
  dos::close(held);
  EXPECT_EQ(0, orda({"--lan", "--lock-wait", "1", "add", "ST", "KEY"}, hex).code);
}

}  // namespace
}  // namespace orda_tool_test
