// orda on catalogues that the real tallydex wrote: check is clean on each of
// TALLYDEX's index sizes without being told its size table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// A drive D: with a few files in one area, catalogued by tallydex into
// D:\KV with the given size argument.
class TallydexCatalogue {
 public:
  // The run is checked with EXPECT because gtest's ASSERT cannot be used in a constructor, so a
  // test goes on after a failed build.
  explicit TallydexCatalogue(const std::string& size_argument) {
    ::mkdir((dir_ / "KV").c_str(), 0755);
    ::mkdir((dir_ / "FILES").c_str(), 0755);
    std::string listing;
    for (const char* name : {"PKZ204G.EXE", "README.TXT", "GAME1.ZIP", "GAME2.ZIP", "NOTES.ARJ", "ABCD.TXT"}) {
      write_file(dir_ / (std::string("FILES/") + name), name);
      // Pads each name to column 13: README.TXT gets 3 spaces. The subtraction is unsigned, so a
      // name longer than 13 characters would wrap to a huge count.
      listing += std::string(name) + std::string(13 - std::strlen(name), ' ') + "a file\r\n";
    }
    write_file(dir_ / "FILES/FILES.BBS", listing);
    write_file(dir_ / "KV/KVDIR.BBS", "A D:\\FILES\r\n");
    std::vector<std::string> args;
    // An empty string passes no argument at all, not an empty one; tallydex then picks its
    // default, 313 slots in the test below.
    if (!size_argument.empty()) args.push_back(size_argument);
    Outcome o = run_program(TALLYDEX_BIN, {args, "", dir_.path(), env()});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
  }
  // Both programs get the same mapping of D: to the scratch directory, so a DOS path leads
  // tallydex and orda to the same files.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"DOSDRIVE_D", dir_.path()}, {"KVPATH", "D:\\KV\\"}};
  }
  Outcome orda(const std::vector<std::string>& args) const {
    return run_program(ORDA_BIN, {args, "", dir_.path(), env()});
  }
  std::string path(const std::string& rel) const { return dir_ / rel; }

 private:
  ScratchDir dir_;
};

TEST(TallydexCatalogue, CheckIsCleanOnEveryTableSize) {
  struct Case {
    const char* size_argument;
    const char* slots;
    const char* table;
  } cases[] = {
      {"", "313", "TALLYDEX's"},
      {"5000", "1051", "TALLYDEX's"},
      {"20000", "4127", "the library's and TALLYDEX's"},
      {"60000", "16127", "the library's and TALLYDEX's"},
  };
  for (const Case& c : cases) {
    TallydexCatalogue t(c.size_argument);
    for (int n = 0; n < 5; ++n) {
      // Names one store three ways: a host path without extension, a DOS path to the .CTL, and a
      // host path in lower case.
      for (const std::string& store :
           {t.path("KV/FILES_" + std::to_string(n)), "D:\\KV\\FILES_" + std::to_string(n) + ".CTL",
            t.path("KV/files_" + std::to_string(n) + ".idx")}) {
        Outcome o = t.orda({"check", store});
        EXPECT_EQ(o.code, 0) << store << ": " << o.out << o.err;
        // The " in " before the number keeps 313 from matching the tail of a longer one.
        EXPECT_NE(o.out.find(std::string(" in ") + c.slots + " slots, a size of " + c.table + " table\n"),
                  std::string::npos)
            << o.out;
      }
    }
  }
}

}  // namespace
}  // namespace orda_tool_test
