// REN and DEL in-process, with the DOS shell's messages.
#include "platform/dos/shell.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::ScratchDir;

// Drive D stands for a scratch directory, so a test names a file by its DOS path in a command and
// checks it by its host path through t.
class Shell : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
  // Runs the command line, returning its result; *out gets what it printed.
  int run(const char* line, std::string* out) {
    ::testing::internal::CaptureStdout();
    int r = shell::run(line);
    *out = ::testing::internal::GetCapturedStdout();
    return r;
  }
};

TEST_F(Shell, RenRenamesWithinTheDirectory) {
  t.file("db/files_0.idx", "I");
  std::string out;
  // The upper-case path finds the lower-case file, while the new name is created in the case it
  // was typed.
  EXPECT_EQ(run("REN  D:\\DB\\FILES_0.IDX  FILES_0.BAK", &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(t.contents("db/FILES_0.BAK"), "I");
  EXPECT_FALSE(t.exists("db/files_0.idx"));
}

TEST_F(Shell, RenRefusesAnExistingTargetAndAMissingSource) {
  t.file("db/a.idx", "A");
  t.file("db/a.bak", "B");
  std::string out;
  // A.BAK finds the existing a.bak without regard to case, so the rename is refused and neither
  // file changes.
  EXPECT_EQ(run("REN D:\\DB\\A.IDX A.BAK", &out), 1);
  EXPECT_EQ(out, "Duplicate file name or file not found\n");
  EXPECT_EQ(t.contents("db/a.idx"), "A");
  EXPECT_EQ(t.contents("db/a.bak"), "B");
  EXPECT_EQ(run("ren D:\\DB\\MISSING.IDX NEW.IDX", &out), 1);
  EXPECT_EQ(out, "Duplicate file name or file not found\n");
}

TEST_F(Shell, RenWithWildcards) {
  t.file("db/x1.ndx", "1");
  t.file("db/x2.ndx", "2");
  std::string out;
  // The search yields X1.NDX; the template's '*' keeps X1 from it and IDX replaces the extension,
  // giving X1.IDX.
  EXPECT_EQ(run("REN D:\\DB\\*.NDX *.IDX", &out), 0);
  EXPECT_EQ(t.contents("db/X1.IDX"), "1");
  EXPECT_EQ(t.contents("db/X2.IDX"), "2");
}

TEST_F(Shell, DelWithAPatternDeletesExactlyTheMatches) {
  t.file("d/one.bak");
  t.file("d/Two.Bak");
  t.file("d/three.bk");
  t.file("d/four.bakx");  // not 8.3: never matched
  t.file("d/five.txt");
  t.dir("d/dir.bak");
  std::string out;
  EXPECT_EQ(run("DEL D:\\D\\*.BAK", &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(t.exists("d/one.bak"));
  EXPECT_FALSE(t.exists("d/Two.Bak"));
  EXPECT_TRUE(t.exists("d/three.bk"));
  EXPECT_TRUE(t.exists("d/four.bakx"));
  EXPECT_TRUE(t.exists("d/five.txt"));
  EXPECT_TRUE(t.exists("d/dir.bak"));
  // Only the directory dir.bak still fits the pattern, and the search asks for plain files, so
  // nothing matches.
  EXPECT_EQ(run("DEL D:\\D\\*.BAK", &out), 1);
  EXPECT_EQ(out, "File not found\n");
}

TEST_F(Shell, DelOneFile) {
  t.file("bimodem.log");
  std::string out;
  EXPECT_EQ(run("  del   d:\\BIMODEM.LOG  ", &out), 0);
  EXPECT_FALSE(t.exists("bimodem.log"));
  EXPECT_EQ(run("DEL D:\\BIMODEM.LOG", &out), 1);
  EXPECT_EQ(out, "File not found\n");
}

TEST_F(Shell, NothingInALineReachesAShell) {
  t.file("a.txt", "A");
  std::string out;
  // Lines are split at blanks only, so this DEL gets two parameters, the first being
  // D:\A.TXT;touch, and is refused before any file is looked up.
  EXPECT_EQ(run("DEL D:\\A.TXT;touch D:\\PWNED", &out), 1);
  EXPECT_EQ(run("DEL $(touch PWNED)", &out), 1);
  EXPECT_EQ(run("REN D:\\A.TXT `touch PWNED`", &out), 1);
  EXPECT_EQ(run("REN D:\\A.TXT B.TXT && touch PWNED", &out), 1);
  EXPECT_FALSE(t.exists("PWNED"));
  EXPECT_EQ(t.contents("a.txt"), "A");
  EXPECT_EQ(run("COPY A.TXT B.TXT", &out), 2);
  EXPECT_EQ(run("", &out), 2);
  // The absent new name reaches ren() as an empty string, which it refuses.
  EXPECT_EQ(run("REN D:\\A.TXT", &out), 1);
  EXPECT_EQ(run("REN D:\\A.TXT C:\\B.TXT", &out), 1);  // the new name carries no directory
  EXPECT_EQ(t.contents("a.txt"), "A");
}

TEST_F(Shell, TheCallersSearchSurvives) {
  t.file("s/a.txt");
  t.file("s/b.txt");
  t.file("x/y.bak");
  dos::FindRecord rec;
  dos::set_dta(&rec);
  ASSERT_EQ(dos::find_first("D:\\S\\*.TXT", 0), 0);
  std::string out;
  EXPECT_EQ(run("DEL D:\\X\\*.BAK", &out), 0);
  EXPECT_EQ(dos::get_dta(), &rec);
  // find_next() goes on from the current transfer area, so a DEL that left its own there would
  // break this search.
  ASSERT_EQ(dos::find_next(), 0);
  EXPECT_STREQ(rec.name, "B.TXT");
  // rec is a local, so the pointer to it is dropped before it goes out of scope.
  dos::set_dta(nullptr);
}

}  // namespace
