// orda add run in-process over the fault-injecting host: each reason the
// store gives for a refused add has its own message and exit code.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/clock.h"
#include "testsupport/faults.h"
#include "platform/hex.h"
#include "testsupport/scratch_dir.h"
#include "orda/command.h"
#include "orda/test_run.h"

namespace orda_tool {
namespace {

std::string record_hex(const std::string& key) {
  std::string r(112, '\0');
  r.replace(1, key.size(), key);
  return to_hex(r);
}

TEST(AddReasons, EachRefusalSaysWhyAndOnlyADuplicateExitsTwo) {
  clk::use_virtual();
  test_support::ScratchDir dir;
  const std::string store = dir.path() + "/ST";
  ASSERT_EQ(orda_in_process({"create", store}).code, 0);
  ASSERT_EQ(orda_in_process({"add", store, "ABC"}, record_hex("ABC")).code, 0);

  InProcessRun dup = orda_in_process({"add", store, "abc"}, record_hex("abc"));
  EXPECT_EQ(dup.code, 2);
  EXPECT_NE(dup.err.find("refused: a live record with the key ABC exists"), std::string::npos) << dup.err;

  dos::faults::write_nothing(1000, "ST.CTL");
  InProcessRun full = orda_in_process({"add", store, "DEF"}, record_hex("DEF"));
  dos::faults::clear();
  EXPECT_EQ(full.code, 3);
  EXPECT_NE(full.err.find("cannot add to " + store + ": No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(full.err.find("refused"), std::string::npos) << full.err;
  EXPECT_EQ(full.out, "");

  InProcessRun after = orda_in_process({"add", store, "DEF"}, record_hex("DEF"));
  EXPECT_EQ(after.code, 0) << after.err;
  clk::use_real();
}

// An add commits the data file and the index before it exits 0, unless
// KV_NOSYNC=1 says not to.
TEST(AddCommits, BeforeTheExitUnlessTurnedOff) {
  clk::use_virtual();
  test_support::ScratchDir dir;
  const std::string store = dir.path() + "/ST";
  ASSERT_EQ(orda_in_process({"create", store}).code, 0);
  dos::faults::clear();
  ASSERT_EQ(orda_in_process({"add", store, "ABC"}, record_hex("ABC")).code, 0);
  EXPECT_EQ(2, dos::faults::calls(dos::faults::Op::Sync));
  setenv("KV_NOSYNC", "1", 1);
  dos::faults::clear();
  ASSERT_EQ(orda_in_process({"add", store, "DEF"}, record_hex("DEF")).code, 0);
  unsetenv("KV_NOSYNC");
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::Sync));
  clk::use_real();
}

}  // namespace
}  // namespace orda_tool
