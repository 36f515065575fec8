// The pieces every other test stands on: what a scratch directory changes
// must be put back, and the runner must hand the child exactly what it was
// given.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <string>

#include "platform/dos/dos.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace test_support {
namespace {

// An empty string stands for a failed getcwd.
std::string cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

// Q starts with a value and R without one, so both ways of restoring a variable are tried: setting
// the old text again and removing the name.
TEST(ScratchDir, PutsBackDriveAndDirectoryAndLeavesNothing) {
  setenv("DOSDRIVE_Q", "/before", 1);
  unsetenv("DOSDRIVE_R");
  const std::string before = cwd();
  // Kept outside the block because the path is needed after the tree has gone.
  std::string root;
  {
    ScratchDir dir;
    root = dir.path();
    make_dirs(dir / "A/B");
    write_file(dir / "A/B/F.TXT", "x");
    dir.map_drive('Q');
    dir.enter("A");
    EXPECT_EQ(std::string(getenv("DOSDRIVE_Q")), root);
    EXPECT_EQ(cwd(), root + "/A");
  }
  EXPECT_EQ(std::string(getenv("DOSDRIVE_Q")), "/before");
  EXPECT_EQ(cwd(), before);
  EXPECT_FALSE(file_exists(root));
  {
    // A variable that was unset must be unset again, not left as an empty string.
    ScratchDir dir;
    dir.map_drive('R');
  }
  EXPECT_EQ(getenv("DOSDRIVE_R"), nullptr);
  unsetenv("DOSDRIVE_Q");
}

TEST(ScratchDir, DosDriveIsTheOnlyDriveAndTheCurrentDirectoryUntilItGoes) {
  setenv("DOSDRIVE_C", "/before-c", 1);
  setenv("DOSDRIVE_D", "/before-d", 1);
  const std::string before = cwd();
  // Declared outside the block so that the stale handle can be tried after the tree has gone.
  int left_open = -1;
  {
    ScratchDir t = ScratchDir::dos_drive('D');
    EXPECT_EQ(getenv("DOSDRIVE_C"), nullptr);
    EXPECT_EQ(std::string(getenv("DOSDRIVE_D")), t.path());
    EXPECT_EQ(cwd(), t.path());
    EXPECT_EQ(t.dos_path("KV/FILES_0.CTL"), "D:\\KV\\FILES_0.CTL");
    // A handle the test leaves open does not outlive the tree.
    t.file("OPEN.DAT", "x");
    left_open = dos::open("D:\\OPEN.DAT", dos::kOpenRead);
    // DOS gives handles 0 to 4 to the standard devices, so a file opened by a program gets 5 or
    // higher.
    ASSERT_GE(left_open, 5);
  }
  EXPECT_EQ(std::string(getenv("DOSDRIVE_C")), "/before-c");
  EXPECT_EQ(std::string(getenv("DOSDRIVE_D")), "/before-d");
  EXPECT_EQ(cwd(), before);
  // The destructor's reset has already dropped the handle, so closing it must report an error.
  EXPECT_NE(dos::close(left_open), 0);
  unsetenv("DOSDRIVE_C");
  unsetenv("DOSDRIVE_D");
}

TEST(ScratchDir, FilesByRelativePath) {
  ScratchDir t;
  // The explicit length 3 keeps the NUL and the "y"; built from a plain C string, the contents
  // would end after "x". The missing directories A and A/B are made on the way.
  t.file("A/B/F.TXT", std::string("x\0y", 3));
  EXPECT_TRUE(t.exists("A/B/F.TXT"));
  EXPECT_EQ(t.contents("A/B/F.TXT"), std::string("x\0y", 3));
  t.touch("A/B/F.TXT", 1993, 6, 15);
  struct stat st;
  ASSERT_EQ(stat((t / "A/B/F.TXT").c_str(), &st), 0);
  // touch() takes local time, so the date is read back as local time too.
  const struct tm* local = localtime(&st.st_mtime);
  EXPECT_EQ(local->tm_year + 1900, 1993);
  EXPECT_EQ(local->tm_mon + 1, 6);
  EXPECT_EQ(local->tm_mday, 15);
  t.remove("A/B/F.TXT");
  EXPECT_FALSE(t.exists("A/B/F.TXT"));
  t.dir("C/D");
  EXPECT_TRUE(t.exists("C/D"));
  // Not a drive: the host path, which DOS reads from the host's root.
  std::string host = t.path() + "/C/D";
  for (char& c : host)
    if (c == '/') c = '\\';
  EXPECT_EQ(t.dos_path("C/D"), host);
}

TEST(HostFiles, BytesRoundTripAndMissingFilesThrow) {
  ScratchDir dir;
  // Six bytes that text handling tends to damage: a NUL, a CR LF pair, 0x1A (the DOS end-of-file
  // mark) and 0xFF.
  const std::string bytes("A\0\r\n\x1a\xff", 6);
  write_file(dir / "F", bytes);
  EXPECT_EQ(read_file(dir / "F"), bytes);
  EXPECT_THROW(read_file(dir / "NONE"), std::runtime_error);
  // write_file does not make the missing directory NO, unlike ScratchDir::file, so it must throw.
  EXPECT_THROW(write_file(dir / "NO/F", ""), std::runtime_error);
}

TEST(RunProgram, PassesInputArgsDirectoryAndEnvironment) {
  ScratchDir dir;
  RunOptions o;
  // After -c and its script, the shell takes "sh" as $0 and "arg one" as $1. The space in it shows
  // that an argument arrives whole.
  o.args = {"-c", "cat; echo \"$1|$(pwd)|$TS_VAR\"; echo oops >&2; exit 3", "sh", "arg one"};
  o.input = std::string("in\0put\n", 7);
  o.cwd = dir.path();
  o.env = {{"TS_VAR", "set"}};
  const Outcome r = run_program("/bin/sh", o);
  EXPECT_EQ(r.code, 3);
  // cat copies the input first, NUL included, and the echo line follows it.
  EXPECT_EQ(r.out, o.input + "arg one|" + dir.path() + "|set\n");
  EXPECT_EQ(r.err, "oops\n");
}

// The same options run twice with just inherit_env changed, so the first run proves that the
// variable does reach a child that inherits.
TEST(RunProgram, ChildStartsEmptyWhenNotInheriting) {
  setenv("TS_INHERITED", "yes", 1);
  RunOptions o;
  o.args = {"-c", "echo \"[$TS_INHERITED][$TS_GIVEN]\""};
  o.env = {{"TS_GIVEN", "g"}};
  EXPECT_EQ(run_program("/bin/sh", o).out, "[yes][g]\n");
  o.inherit_env = false;
  EXPECT_EQ(run_program("/bin/sh", o).out, "[][g]\n");
  unsetenv("TS_INHERITED");
}

// The fork succeeds and execv fails in the child, so the failure comes back as an exit code and
// not as an exception.
TEST(RunProgram, ProgramThatCannotStartGivesCode127) {
  EXPECT_EQ(run_program("/nonexistent/program", {}).code, 127);
}

}  // namespace
}  // namespace test_support
