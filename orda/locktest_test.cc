// orda locktest --hold in-process on the virtual clock: the lock is held,
// against every other open file, for exactly the seconds asked, and
// released at the end.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "testsupport/scratch_dir.h"
#include "orda/test_run.h"

namespace orda_tool {
namespace {

// What the idle hook saw while the holder waited: every attempt through
// another open file of the scratch file refused.
int g_other = -1;
int g_tries = 0, g_granted = 0;

void try_from_another_file() {
  ++g_tries;
  if (dos::lock(g_other, 0, 1, 0) == 0) {
    ++g_granted;
    dos::lock(g_other, 0, 1, 1);
  }
}

TEST(LockTestHold, HoldsTheLockForTheSecondsAskedAndReleasesIt) {
  test_support::ScratchDir dir;
  clk::use_virtual();
  dir.file("LOCKTEST.TMP");
  g_other = dos::open(dos::from_host_path(dir / "LOCKTEST.TMP").c_str(), dos::kOpenReadWrite | dos::kDenyNone);
  ASSERT_GE(g_other, 5);
  g_tries = g_granted = 0;
  clk::reset_wait_counters();
  clk::set_idle_hook(try_from_another_file);
  InProcessRun r = orda_in_process({"locktest", dir.path(), "--hold", "7"});
  clk::set_idle_hook(nullptr);
  EXPECT_EQ(0, r.code) << r.err;
  EXPECT_EQ(7000u, clk::waited_ms());
  EXPECT_GT(g_tries, 0);
  EXPECT_EQ(0, g_granted);
  EXPECT_NE(std::string::npos, r.out.find("for 7 seconds")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Released")) << r.out;
  EXPECT_EQ(0, dos::lock(g_other, 0, 1, 0));
  dos::close(g_other);
  EXPECT_TRUE(dir.exists("LOCKTEST.TMP"));  // left for the probes
  clk::use_real();
}

}  // namespace
}  // namespace orda_tool
