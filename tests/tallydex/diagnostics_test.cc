// What the sysop is told: the usage without a run, and on standard error
// the host path and the reason where something is wrong, while standard
// output keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// The tree's host directory, without a final slash.
std::string root_of(const Tree& t) {
  const std::string a = t / "A";
  return a.substr(0, a.size() - 2);
}

class Diagnostics : public TwoFileTree {};

TEST_F(Diagnostics, UsageAndVersionTouchNoFile) {
  ASSERT_EQ(0, t.run().code);
  const auto before = everything(t);
  struct Case {
    const char* arg;
    const char* starts;
  } const cases[] = {
      {"--help", "Usage: tallydex"}, {"-h", "Usage: tallydex"},      {"/?", "Usage: tallydex"},
      {"-?", "Usage: tallydex"},     {"--version", "TALLYDEX 3.0\n"},
  };
  for (const Case& c : cases) {
    const Result r = t.run({"/CD", c.arg});
    EXPECT_EQ(0, r.code) << c.arg;
    EXPECT_EQ(0u, r.out.find(c.starts)) << c.arg << ": " << r.out;
    EXPECT_EQ("", r.err) << c.arg;
    EXPECT_EQ(before, everything(t)) << c.arg;
  }
  const Result help = t.run({"--help"});
  for (const char* word : {"/CD", "SIZE", "KVPATH", "DOSDRIVE_D", "FILES_0"})
    EXPECT_NE(std::string::npos, help.out.find(word)) << word;
}

// Runs whose console is exactly that of the run as it always was, and whose
// standard error says what is wrong (or nothing, for a sound run).
TEST_F(Diagnostics, StandardErrorNamesHostPathAndReason) {
  struct Case {
    const char* what;
    std::string kvdir;                    // KVDIR.BBS; empty: as set up
    std::vector<std::string> env;
    std::string expected_out;             // empty: the normal first run
    int code;
    std::vector<std::string> err;         // texts standard error holds; none: empty
  };
  const std::string tmp = root_of(t);
  const Case cases[] = {
      {"a sound run", "", {}, "", 0, {}},
      {"KVPATH with slashes", "", {"KVPATH=D:/KV/"}, "", 0, {}},
      {"KVPATH with a doubled separator", "", {"KVPATH=D:\\\\KV\\\\\\\\"}, "", 0, {}},
      {"KVPATH without the final separator", "", {"KVPATH=d:\\kv"}, "", 0, {}},
      {"a listing on a drive that is not mapped", "A D:\\A\r\nA E:\\GONE\r\n", {},
       std::string(kBanner) + "\nA    D:\\A\\\nA    E:\\GONE\\" + init_text() +
           ren_lines("D:\\KV\\", true) + "\nProcessing directory: D:\\A\\" +
           "\nProcessing directory: E:\\GONE\\" + totals(2, 2, 0, 0),
       0,
       {"1 listing could not be opened: E:\\GONE\\FILES.BBS (drive E: is not mapped: set DOSDRIVE_E)"}},
      {"a listing that is missing", "A D:\\A\r\nA D:\\NONE\r\n", {},
       std::string(kBanner) + "\nA    D:\\A\\\nA    D:\\NONE\\" + init_text() +
           ren_lines("D:\\KV\\", true) + "\nProcessing directory: D:\\A\\" +
           "\nProcessing directory: D:\\NONE\\" + totals(2, 2, 0, 0),
       0,
       {"1 listing could not be opened: " + tmp + "/NONE/FILES.BBS"}},
      {"a data directory that cannot hold files", "", {},
       std::string(kBanner) + "\nA    D:\\A\\" + init_text() +
           "REN  D:\\A\\ONE.ZIP\\FILES_0.CTL  OFILES_0.CTL\n" + kRenFailed +
           "REN  D:\\A\\ONE.ZIP\\FILES_0.IDX  OFILES_0.IDX\n" + kRenFailed +
           "\nERROR: cannot create ORDA index and data file: D:\\A\\ONE.ZIP\\FILES_0\n",
       1,
       {"cannot create database " + tmp + "/A/ONE.ZIP/FILES_0.CTL: "}},
      {"KVDIR.BBS found nowhere", "", {"KVPATH=D:\\NOKV"},
       std::string(kBanner) + "\nERROR: cannot open D:\\NOKV\\KVDIR.BBS" +
           "\n                or D:\\NOKV\\KVDIR.BBS\n",
       1,
       {"cannot open " + tmp + "/NOKV/KVDIR.BBS: No such file or directory"}},
      {"KVPATH on a drive that is not mapped", "", {"KVPATH=F:\\KV"},
       std::string(kBanner) + "\nERROR: cannot open F:\\KV\\KVDIR.BBS" +
           "\n                or F:\\KV\\KVDIR.BBS\n",
       1,
       {"F:\\KV\\KVDIR.BBS (drive F: is not mapped: set DOSDRIVE_F)"}},
      {"KVPATH with a colon after no drive letter", "", {"KVPATH=1:\\KV"},
       std::string(kBanner) + "\nERROR: cannot open 1:\\KV\\KVDIR.BBS" +
           "\n                or 1:\\KV\\KVDIR.BBS\n",
       1,
       {"cannot open 1:\\KV\\KVDIR.BBS: No such file or directory"}},
      {"KVPATH that looks like a host path", "", {"KVPATH=/no/such/kv/"},
       "", 1,
       {"KVPATH=/no/such/kv/ looks like a host path"}},
  };
  for (const Case& c : cases) {
    Tree tree;
    tree.file("A/ONE.ZIP", "1");
    tree.file("A/TWO.ZIP", "22");
    tree.file("A/FILES.BBS", "ONE.ZIP\r\nTWO.ZIP\r\n");
    tree.file("KV/KVDIR.BBS", c.kvdir.empty() ? "A D:\\A\r\n" : c.kvdir);
    if (std::string(c.what) == "a data directory that cannot hold files")
      tree.file("KV/KV.CNF", "LR=D:\\A\\ONE.ZIP\r\n");
    // The cases name paths under the fixture's tree; each runs in its own.
    std::vector<std::string> err;
    for (const std::string& e : c.err) {
      std::string moved = e;
      const size_t at = moved.find(tmp);
      if (at != std::string::npos) moved.replace(at, tmp.size(), root_of(tree));
      err.push_back(moved);
    }
    const Result r = tree.run({}, c.env);
    EXPECT_EQ(c.code, r.code) << c.what;
    if (!c.expected_out.empty() || c.code == 0) {
      EXPECT_EQ(c.expected_out.empty() ? run_text(true) : c.expected_out, r.out) << c.what;
    }
    if (err.empty()) {
      EXPECT_EQ("", r.err) << c.what;
    }
    for (const std::string& e : err)
      EXPECT_NE(std::string::npos, r.err.find(e)) << c.what << ": " << r.err;
  }
}

TEST_F(Diagnostics, EveryDirectoryOnAnUnmappedDriveEndsTheRunBeforeAnyRename) {
  ASSERT_EQ(0, t.run().code);
  t.file("KV/KVDIR.BBS", "A E:\\FILES\\UTIL\r\n=C E:\\CD,Disc,E:\\CD\\FILES.BBS,CD\r\nA G:\\X\r\n");
  const auto listed = everything(t);
  const Result r = t.run({"/CD"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(std::string(kBanner) + "\nA    E:\\FILES\\UTIL\\\n=C   E:\\CD\\\nA    G:\\X\\", r.out);
  EXPECT_NE(std::string::npos,
            r.err.find("drive E: is not mapped: set DOSDRIVE_E; drive G: is not mapped: set DOSDRIVE_G"))
      << r.err;
  EXPECT_EQ(listed, everything(t));
}

// What a sysop meets when the set-up is not fresh any more: each row a
// set-up after a good run of ten files, the exit code, what standard error
// says, and whether the catalogue (FILES_n, OFILES_n, no marker left) is
// exactly the good run's. A row may run in a directory of the tree, and
// with one directory of mode 000 that the program cannot override.
TEST(Troubles, EachSaysWhyAndAFailedRunKeepsTheCatalogue) {
  struct Row {
    const char* what;
    std::function<void(Tree&)> setup;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    std::vector<std::string> err;  // fragments of standard error
    bool untouched;
    std::string cwd = "";
    std::string unreadable = "";
  };
  const std::string empty = "EMPTY";  // an empty directory: a share that did not mount
  const Row rows[] = {
      {"every area on a drive whose share did not mount",
       [](Tree& t) { t.file("KV/KVDIR.BBS", "A E:\\FILES\\UTIL\r\nA E:\\FILES\\MORE\r\n"); },
       {}, {"DOSDRIVE_E=@/EMPTY"}, 1,
       {"@/EMPTY/FILES/UTIL/FILES.BBS: No such file or directory",
        "no listing of KVDIR.BBS can be read; nothing was changed"},
       true},
      {"every listing missing; a CD-ROM area in /CD mode does not count",
       [](Tree& t) { t.file("KV/KVDIR.BBS", "=C D:\\CD,Disc,D:\\CD\\FILES.BBS,CD\r\nA D:\\GONE\r\n"); },
       {"/CD"}, {}, 1,
       {"@/GONE/FILES.BBS: No such file or directory\n",
        "no listing of an area of KVDIR.BBS off CD-ROM can be read (those above); with /CD the 1 CD-ROM area is"
        " not read but carried over from the last run; nothing was changed"},
       true},
      // Unreadable, not missing: the area is left out as a missing listing
      // is (one area a job cannot read does not cost callers the whole
      // catalogue), with the system's reason.
      {"an area whose directory the job's user cannot read",
       [](Tree& t) {
         t.file("B/N0.ZIP", "n");
         t.file("B/FILES.BBS", "N0.ZIP\r\n");
         t.file("KV/KVDIR.BBS", "A D:\\A\r\nA D:\\B\r\n");
       },
       {}, {}, 0, {"1 listing could not be opened: @/B/FILES.BBS: Permission denied\n"}, false, "", "B"},
      {"the only area unreadable", [](Tree&) {}, {}, {}, 1,
       {"@/A/FILES.BBS: Permission denied\n", "no listing of KVDIR.BBS can be read; nothing was changed"}, true,
       "", "A"},
      {"KVPATH relative to the drive's current directory", [](Tree& t) { t.dir("A/SUB"); }, {}, {"KVPATH=D:KV"},
       1, {"cannot open @/A/SUB/KV/KVDIR.BBS: No such file or directory"}, true, "A/SUB"},
      {"a catalogue shrunk below half",
       [](Tree& t) { t.file("A/FILES.BBS", "M0.ZIP\r\nM1.ZIP\r\nM2.ZIP\r\nM3.ZIP\r\n"); },
       {}, {}, 1,
       {"the new catalogue holds 4 records, fewer than half of the last complete one's 10",
        "run with --accept-shrink"},
       true},
      {"a catalogue shrunk below half, accepted",
       [](Tree& t) { t.file("A/FILES.BBS", "M0.ZIP\r\n"); },
       {"--accept-shrink"}, {}, 0, {"1 records, fewer than half of the previous one's 10; accepted"}, false},
      {"half is not fewer than half",
       [](Tree& t) { t.file("A/FILES.BBS", "M0.ZIP\r\nM1.ZIP\r\nM2.ZIP\r\nM3.ZIP\r\nM4.ZIP\r\n"); },
       {}, {}, 0, {}, false},
      {"options that do not exist run as a plain run", [](Tree&) {},
       {"--force", "-n", "/CD"}, {}, 0,
       {"ignoring unknown argument \"--force\"", "ignoring unknown argument \"-n\""}, false},
      {"a listing whose directory has a name DOS cannot have",
       [](Tree& t) {
         t.file("A+B/FILES.BBS", "M0.ZIP\r\n");
         t.file("KV/KVDIR.BBS", "A D:\\A\r\nA D:\\A+B\r\n");
       },
       {}, {}, 0, {"1 listing could not be opened: @/A+B/FILES.BBS: \"A+B\" is not a valid DOS name"}, false},
      {"files whose names DOS cannot have",
       [](Tree& t) {
         for (const char* name : {"A+B.ZIP", "C=D.ZIP", "E,F.ZIP"}) t.file(std::string("A/") + name, "x");
         t.file("A/FILES.BBS", t.contents("A/FILES.BBS") + "A+B.ZIP\r\nC=D.ZIP\r\nE,F.ZIP\r\n");
       },
       {}, {}, 0,
       {"@/A/A+B.ZIP: \"A+B.ZIP\" is not a valid DOS name", "@/A/C=D.ZIP: \"C=D.ZIP\" is not",
        "@/A/E,F.ZIP: \"E,F.ZIP\" is not"},
       false},
      {"KV.CNF and KVDIR.BBS lines that are not read",
       [](Tree& t) {
         t.file("KV/KV.CNF", "  lr = D:\\KV\\DATA\r\nBB=\\BBS\r\nBBSNAME=My board\r\n");
         t.file("KV/KVDIR.BBS", "A D:\\A\r\nD:\\FILES\r\nA D:/A/\r\n");
       },
       {}, {}, 0,
       {"KV.CNF line ignored: \"  lr = D:\\KV\\DATA\"", "KV.CNF line ignored: \"BB=\\BBS\"",
        "KVDIR.BBS line ignored, it needs an access level, a blank and a path: \"D:\\FILES\"",
        "KVDIR.BBS path with forward slashes, stored as written: \"D:/A/\""},
       false},
      {"KVPATH as a host path on a mapped drive", [](Tree&) {}, {}, {"KVPATH=@/KV"}, 1,
       {"drive D: holds that directory: set KVPATH=D:\\KV\\"}, true},
  };
  std::string skipped;
  for (const Row& row : rows) {
    Tree t;
    std::string listing;
    for (int i = 0; i < 10; ++i) {
      t.file("A/M" + std::to_string(i) + ".ZIP", "m");
      listing += "M" + std::to_string(i) + ".ZIP\r\n";
    }
    t.file("A/FILES.BBS", listing);
    t.file("KV/KVDIR.BBS", "A D:\\A\r\n");
    t.dir(empty);
    ASSERT_EQ(0, t.run().code) << row.what;
    const auto catalogue = [&t] {
      std::map<std::string, std::string> files;
      for (const auto& e : std::filesystem::directory_iterator(t / "KV")) {
        const std::string name = e.path().filename().string();
        if (name.find("FILES_") != std::string::npos || name == "TALLYDEX.RUN") files[name] = t.contents("KV/" + name);
      }
      return files;
    };
    const auto before = catalogue();
    row.setup(t);
    const std::string root = root_of(t);
    auto placed = [&root](std::string text) {
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
      return text;
    };
    std::vector<std::string> env;
    for (const std::string& e : row.env) env.push_back(placed(e));
    if (!row.unreadable.empty()) {
      const std::string why = t.bind_to_file_modes();
      if (!why.empty()) {
        skipped += std::string(row.what) + ": " + why + "; ";
        continue;
      }
      ASSERT_EQ(0, ::chmod((t / row.unreadable).c_str(), 0)) << row.what;
    }
    const Result r = t.run(row.args, env, row.cwd);
    if (!row.unreadable.empty()) ::chmod((t / row.unreadable).c_str(), 0755);
    EXPECT_EQ(row.code, r.code) << row.what << "\n" << r.err;
    if (row.err.empty()) {
      EXPECT_EQ("", r.err) << row.what;
    }
    for (const std::string& e : row.err) EXPECT_NE(std::string::npos, r.err.find(placed(e))) << row.what << ": " << r.err;
    if (row.untouched) {
      EXPECT_EQ(before, catalogue()) << row.what;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "rows not run: " << skipped;
}

// A data directory that takes no new files and no renames: the run ends
// saying so with the system's reason, on a first run and on a later one,
// not with "File exists" or "No such file or directory".
TEST(Troubles, DataDirectoryThatTakesNoFiles) {
  Tree t;
  t.file("A/ONE.ZIP", "1");
  t.file("A/FILES.BBS", "ONE.ZIP\r\n");
  t.file("KV/KVDIR.BBS", "A D:\\A\r\n");
  const std::string kv = t / "KV";
  // Root may write anywhere a mode allows nothing; an immutable directory
  // holds for root too.
  const bool root = ::geteuid() == 0;
  auto lock_kv = [&](bool on) {
    if (!root) return ::chmod(kv.c_str(), on ? 0555 : 0755) == 0;
    return std::system(("chattr " + std::string(on ? "+i " : "-i ") + kv + " 2>/dev/null").c_str()) == 0;
  };
  for (bool first : {true, false}) {
    if (!first) {
      ASSERT_EQ(0, t.run().code);
    }
    if (!lock_kv(true)) GTEST_SKIP() << "cannot make " << kv << " refuse new files (chattr +i failed)";
    const Result r = t.run();
    lock_kv(false);
    EXPECT_EQ(1, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("cannot create database " + kv + "/FILES_0.CTL: ")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("File exists")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("No such file or directory")) << r.err;
    if (!first) {
      EXPECT_NE(std::string::npos, r.err.find("cannot rename " + kv + "/FILES_0.CTL")) << r.err;
    }
  }
}

}  // namespace
}  // namespace tdx
