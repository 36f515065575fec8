/*
 * Checks how arguments become options and how the size argument becomes a starting index size. The
 * sizes come from the store's global PRIME table, so the tests that depend on it fill it first.
 */
#include "tallydex/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "store/orda.h"

using namespace orda;
using namespace tallydex;

namespace {

// Puts a program name in front, since SCAN_ARGS skips argv[0]. The ignored pointers outlast args
// because they point at the callers' string literals.
RUN_OPTIONS scan(std::vector<const char*> args) {
  args.insert(args.begin(), "tallydex");
  return SCAN_ARGS(static_cast<int>(args.size()), args.data());
}

TEST(Options, ArgumentsAndStartSize) {
  SET_PRIME_TABLE();
  struct Case {
    std::vector<const char*> args;
    bool cd;
    uint16_t n;
    uint16_t begin;
  };
  // For 65535 the share is 13107, so the start is 16127; 7000 gives 1400 and so 4127. "-5" is no
  // size, as it does not start with a digit.
  const Case cases[] = {
      {{}, false, 1051, 313},
      {{"5000"}, false, 5000, 1051},
      {{"0"}, false, 0, 313},
      {{"80000"}, false, 14464, 4127},
      {{"65535"}, false, 65535, 16127},
      {{"/cd", "9000"}, true, 9000, 4127},
      {{"9000", "/CD"}, true, 9000, 4127},
      {{"7000abc", "/Cd"}, true, 7000, 4127},
      {{"100", "20000"}, false, 20000, 4127},
      {{"/CDX", "CD", "-5", "x9"}, false, 1051, 313},
  };
  for (const Case& c : cases) {
    const RUN_OPTIONS o = scan(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(c.cd, o.cd_mode) << label;
    EXPECT_EQ(c.n, o.size_arg) << label;
    EXPECT_EQ(c.begin, CHOOSE_BEGIN_PRIME(o.size_arg)) << label;
  }
}

TEST(Options, CheckAndItsAlias) {
  struct Case {
    std::vector<const char*> args;
    bool check;
    // Unlike /CD, the long options are matched in lower case only, so "--CHECK" is ignored.
    size_t ignored;
  } const cases[] = {
      {{"--check"}, true, 0},   {{"--dry-run", "/CD"}, true, 0}, {{"--CHECK"}, false, 1},
      {{"-n"}, false, 1},       {{"--dryrun"}, false, 1},        {{}, false, 0},
  };
  for (const Case& c : cases) {
    const RUN_OPTIONS o = scan(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(c.check, o.check) << label;
    EXPECT_EQ(c.ignored, o.ignored.size()) << label;
  }
}

TEST(Options, PrimeTableReplacesTheStoreDefaults) {
  // Starts from the store's defaults, so that a table set by an earlier test cannot make this one
  // pass.
  reset_primes();
  SET_PRIME_TABLE();
  const uint16_t want[7] = {313, 1051, 4127, 8123, 16127, 24121, 65521};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(want[i], PRIME[i]);
}

}  // namespace
