// A power cut at any sync of orda's commands, or after them: every record
// an exit 0 or a batch status line acknowledged is found through the index
// without a recovery step, a store whose last command was acknowledged
// checks clean as it is, and recover then leaves a store that checks clean
// and holds them all.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "testsupport/faults.h"
#include "testsupport/power_cut.h"
#include "platform/hex.h"
#include "testsupport/scratch_dir.h"
#include "orda/test_run.h"

namespace orda_tool {
namespace {

// At most this many disk states for each moment (the corners first), so
// that the suite stays fast under the sanitizers too.
constexpr size_t kStatesPerMoment = 16;
// A small size table: a few adds grow the index.
const std::vector<std::string> kSmallPrimes = {"--primes", "11,17,23,29,37,41,43"};

std::string record_for(const std::string& key) {
  std::string r(112, '\0');
  r.replace(1, key.size(), key);
  return to_hex(r);
}

// One command of a workload and the keys its exit 0 acknowledges.
struct Step {
  std::vector<std::string> words;
  std::string input;
  std::vector<std::string> keys;
  bool makes_sound = false;  // an acknowledged create or recover: a clean store
};

Step add_step(const std::string& store, const std::string& key) {
  return {{"add", store, key}, record_for(key), {key}};
}

Step batch_step(const std::string& store, const std::vector<std::string>& keys) {
  std::string input;
  for (const std::string& k : keys) input += "add " + k + " " + record_for(k) + "\n";
  return {{"batch", store}, input, keys};
}

class PowerCutTool : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::use_virtual();
    // The checks' own syncs go no further than the fault double.
    dos::faults::clear();
  }
  void TearDown() override {
    dos::faults::clear();
    clk::use_real();
  }

  static InProcessRun orda(std::vector<std::string> words, const std::string& input = "") {
    words.insert(words.end(), kSmallPrimes.begin(), kSmallPrimes.end());
    return orda_in_process(words, input);
  }

  // A store with these keys, every command acknowledged.
  void base(const std::vector<std::string>& keys) {
    ASSERT_EQ(0, orda({"create", store, "--slots", "11"}).code);
    for (const std::string& k : keys) ASSERT_EQ(0, orda({"add", store, k}, record_for(k)).code);
    base_keys = keys;
  }

  // What is wrong with the store as the cut left it, given the keys
  // acknowledged so far; "" when nothing.
  std::string problem(const std::vector<std::string>& keys, bool exists, bool sound) const {
    // A create not yet acknowledged leaves no store or a complete one.
    if (!exists) {
      if (dir.exists("ST.CTL") && orda({"check", store}).code != 0) return "a create left a store cut short";
      return "";
    }
    for (const std::string& k : keys)
      if (orda({"get", store, k}).code != 0) return k + " is not found through the index";
    if (sound && orda({"check", store}).code != 0) return "the acknowledged store does not check clean";
    const InProcessRun recovered = orda({"recover", store});
    if (recovered.code != 0) return "recover fails: " + recovered.err;
    if (orda({"check", store}).code != 0) return "the recovered store does not check clean";
    for (const std::string& k : keys)
      if (orda({"get", store, k}).code != 0) return k + " is lost by recover";
    return "";
  }

  // Runs the steps under the power-cut double (each must exit 0), then
  // checks every disk state a cut at each moment may leave. Each problem,
  // described.
  std::vector<std::string> losses(const std::vector<Step>& steps, bool syncs_count, bool base_exists = true,
                                  bool base_sound = true) {
    dos::power_cut::start(dir.path(), syncs_count);
    std::vector<int> acknowledged_at;  // syncs made when each step exited 0
    for (const Step& s : steps) {
      const InProcessRun r = orda(s.words, s.input);
      EXPECT_EQ(0, r.code) << s.words[0] << ": " << r.err;
      acknowledged_at.push_back(dos::power_cut::syncs());
    }
    const std::vector<dos::power_cut::Moment> moments = dos::power_cut::stop();
    std::vector<std::string> found;
    std::set<std::string> seen;
    for (size_t j = 0; j < moments.size(); ++j) {
      std::vector<std::string> keys = base_keys;
      const bool end = j + 1 == moments.size();
      bool exists = base_exists;
      // A later command may be cut part-way: only at the end is nothing
      // left unacknowledged.
      bool sound = base_sound && end;
      std::string acked;
      for (size_t i = 0; i < steps.size(); ++i) {
        if (!end && size_t(acknowledged_at[i]) > j) break;
        keys.insert(keys.end(), steps[i].keys.begin(), steps[i].keys.end());
        exists = exists || steps[i].makes_sound;
        sound = sound || (end && steps[i].makes_sound);
        acked += char('0' + i);
      }
      for (const dos::power_cut::DiskState& s : dos::power_cut::states(moments[j], kStatesPerMoment)) {
        std::string k = acked;
        for (const auto& [name, bytes] : s.dirs.at("")) k += name + '\0' + bytes + '\0';
        if (!seen.insert(k).second) continue;
        dos::power_cut::restore(s, dir.path());
        const std::string p = problem(keys, exists, sound);
        if (!p.empty()) found.push_back(moments[j].what + ": " + p);
      }
    }
    return found;
  }

  static std::string summary(const std::vector<std::string>& found) {
    return found.empty() ? "" : std::to_string(found.size()) + " states, first: " + found.front();
  }

  test_support::ScratchDir dir{"powercut"};
  const std::string store = dir.path() + "/ST";
  std::vector<std::string> base_keys;
};

TEST_F(PowerCutTool, Add) {
  base({"BASE1", "BASE2"});
  const auto found = losses({add_step(store, "K1"), add_step(store, "K2"), add_step(store, "K3")}, true);
  EXPECT_TRUE(found.empty()) << summary(found);
}

// The second batch grows the index (eight records fill three quarters of
// eleven slots); each batch is one group, acknowledged by its status lines.
TEST_F(PowerCutTool, BatchWithGrowth) {
  base({"BASE1", "BASE2", "BASE3", "BASE4"});
  const auto found = losses({batch_step(store, {"A1", "A2", "A3"}), batch_step(store, {"B1", "B2", "B3", "B4"}),
                             batch_step(store, {"C1", "C2"})},
                            true);
  EXPECT_TRUE(found.empty()) << summary(found);
}

TEST_F(PowerCutTool, Create) {
  Step create{{"create", store, "--slots", "11"}, "", {}, true};
  const auto found = losses({create, add_step(store, "FIRST")}, true, false, false);
  EXPECT_TRUE(found.empty()) << summary(found);
}

TEST_F(PowerCutTool, Reorg) {
  base({"R1", "R2", "R3", "R4", "R5", "R6"});
  ASSERT_EQ(0, orda({"delete", store, "R2"}).code);
  ASSERT_EQ(0, orda({"delete", store, "R4"}).code);
  ASSERT_EQ(0, orda({"batch", store}, "add3 R7 " + record_for("R7") + "\n").code);
  base_keys = {"R1", "R3", "R5", "R6", "R7"};
  const auto found = losses({Step{{"reorg", store}, "", {}}}, true);
  EXPECT_TRUE(found.empty()) << summary(found);
}

// An index that lost its entries: recover rebuilds it from the data file.
TEST_F(PowerCutTool, Recover) {
  base({"V1", "V2", "V3", "V4"});
  dir.file("ST.IDX", std::string(12 * 6, '\0'));
  const std::vector<std::string> keys = base_keys;
  base_keys.clear();
  const auto found = losses({Step{{"recover", store}, "", keys, true}}, true, true, false);
  EXPECT_TRUE(found.empty()) << summary(found);
}

// The test finds what commands that sync nothing lose.
TEST_F(PowerCutTool, CommandsWithoutSyncsLoseRecords) {
  base({"BASE1"});
  EXPECT_FALSE(losses({add_step(store, "K1"), batch_step(store, {"A1", "A2"})}, false).empty());
}

}  // namespace
}  // namespace orda_tool
