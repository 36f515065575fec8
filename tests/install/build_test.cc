// The programs need only a compiler and CMake: a configuration without the
// tests must not look for GoogleTest, and one with the tests must say what
// is missing when it is not there.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

}  // namespace
