// The front door as a newcomer meets it. The programs need only a compiler
// and CMake: a configuration without the tests must not look for GoogleTest,
// and one with the tests must say what is missing when it is not there. And
// make demo runs on what the build made.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::Outcome;
using test_support::RunOptions;
using test_support::run_program;
using test_support::ScratchDir;

struct ConfigureCase {
  const char* name;
  const char* testing;  // the BUILD_TESTING value given
  int code;             // cmake's exit code
  const char* says;     // a text its output holds
};

const ConfigureCase kConfigureCases[] = {
    {"ProgramsOnly", "OFF", 0, "Generating done"},
    {"TestsWithoutGoogleTest", "ON", 1, "-DBUILD_TESTING=OFF"},
};

void PrintTo(const ConfigureCase& c, std::ostream* os) { *os << c.name; }

class ConfigureWithoutGoogleTest : public testing::TestWithParam<ConfigureCase> {};

TEST_P(ConfigureWithoutGoogleTest, NeedsItOnlyForTheTests) {
  const ConfigureCase& c = GetParam();
  ScratchDir dir("configure");
  RunOptions run;
  // CMAKE_DISABLE_FIND_PACKAGE_GTest makes GoogleTest absent, whatever the
  // machine has installed.
  run.args = {"-S", KV_SOURCE, "-B", dir / "build", "-G", "Unix Makefiles",
              std::string("-DBUILD_TESTING=") + c.testing, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"};
  Outcome o = run_program(KV_CMAKE, run);
  EXPECT_EQ(c.code, o.code) << o.out << o.err;
  EXPECT_NE(std::string::npos, (o.out + o.err).find(c.says)) << o.out << o.err;
  if (o.code != 0) return;

  // The programs are there to build, and not one test program.
  RunOptions help;
  help.args = {"--build", dir / "build", "--target", "help"};
  Outcome targets = run_program(KV_CMAKE, help);
  ASSERT_EQ(0, targets.code) << targets.err;
  for (const char* program : {"... tallydex\n", "... torvell\n", "... orda\n"})
    EXPECT_NE(std::string::npos, targets.out.find(program)) << program << targets.out;
  EXPECT_EQ(std::string::npos, targets.out.find("_test\n")) << targets.out;
}

INSTANTIATE_TEST_SUITE_P(Build, ConfigureWithoutGoogleTest, testing::ValuesIn(kConfigureCases),
                         [](const testing::TestParamInfo<ConfigureCase>& info) { return info.param.name; });

// make demo: the sample tree catalogued twice in a scratch copy, which KEEP
// keeps (and names) or which goes when the demo ends.
struct DemoCase {
  const char* name;
  const char* keep;  // KEEP's value
  bool kept;
};

void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.name; }

const DemoCase kDemoCases[] = {
    {"Plain", "", false},
    {"KeepZero", "0", false},
    {"Keep", "1", true},
};

class Demo : public testing::TestWithParam<DemoCase> {};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_P(Demo, CataloguesTheSampleTreeAndKeepsItOnlyWhenAsked) {
  const DemoCase& c = GetParam();
  ScratchDir tmp("demo");
  RunOptions run;
  run.args = {std::string(KV_SOURCE) + "/examples/demo.sh", KV_BIN_DIR};
  run.env = {{"TMPDIR", tmp.path()}, {"KEEP", c.keep}};
  Outcome o = run_program("/bin/sh", run);
  ASSERT_EQ(0, o.code) << o.out << o.err;

  // The first run's failed renames are explained before they appear, and
  // only the first run has them: the second one renames its predecessor.
  const std::string rename_failed = "Duplicate file name or file not found\n";
  EXPECT_LT(o.out.find("There is no previous catalogue yet"), o.out.find(rename_failed)) << o.out;
  EXPECT_EQ(10u, count_of(o.out, rename_failed)) << o.out;
  EXPECT_EQ(std::string::npos, o.out.find(rename_failed, o.out.find("=== tallydex /CD"))) << o.out;
  EXPECT_NE(std::string::npos, o.out.find("ZORK1.ZIP")) << o.out;
  // So are the messages the sample tree holds on purpose.
  const size_t explained = o.out.find("on purpose");
  for (const char* deliberate : {"Is not valid filename: ", "possible duplicate."})
    EXPECT_LT(explained, o.out.find(deliberate)) << deliberate << "\n" << o.out;
  EXPECT_NE(std::string::npos, o.out.find("LISTS\\GONE.LST", explained)) << o.out;
  EXPECT_NE(std::string::npos, o.err.find("GONE.LST")) << o.err;
  EXPECT_NE(std::string::npos, o.err.find("1 name in 1 listing is not a valid DOS name and is not in the"
                                         " catalogue: Readme.txt")) << o.err;

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
    left.push_back(entry.path().string());
  const std::string kept_line = "=== the scratch tree is kept in ";
  if (!c.kept) {
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(std::string::npos, o.out.find(kept_line)) << o.out;
    return;
  }
  ASSERT_EQ(1u, left.size());
  EXPECT_NE(std::string::npos, o.out.find(kept_line + left.front() + "\n")) << o.out;
  EXPECT_TRUE(std::filesystem::exists(left.front() + "/KV/FILES_0.CTL"));
  EXPECT_TRUE(std::filesystem::exists(left.front() + "/KV/OFILES_0.CTL"));
  std::filesystem::remove_all(left.front());
}

INSTANTIATE_TEST_SUITE_P(Make, Demo, testing::ValuesIn(kDemoCases),
                         [](const testing::TestParamInfo<DemoCase>& info) { return info.param.name; });

}  // namespace
