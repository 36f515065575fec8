// The whole program on a pseudo-terminal: the test is the caller at the
// other end of the line and the operator at the local keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::file_exists;
using test_support::make_dirs;
using test_support::read_file;
using test_support::write_file;

const std::string kPrompt = "\r\n\nThe HOST is ready.   Press ENTER when you are ready: ";

std::string USAGE() {
  auto sp = [](int n) { return std::string(n, ' '); };
  return "\nTORVELL usage: torvell port baud bipath\\" +
         ("\n\n" + sp(4) + "Where: 'port' ...... x:yyyy:z") +
         ("\n" + sp(33) + "x = COM port #") + ("\n" + sp(30) + "yyyy = COM port addr") +
         ("\n" + sp(33) + "z = IRQ #") +
         ("\n" + sp(11) + "'baud' ...... is the current baud rate") +
         ("\n" + sp(11) + "'bipath\\' ... points to a directory containing these files:") +
         ("\n\n" + sp(17) + "1.  BIMODEM.CFG") + ("\n" + sp(17) + "2.  BIMODEM.LOG") +
         ("\n" + sp(17) + "3.  BIMODEM.PTH") + "\n";
}

std::string CONFIG() { return std::string(300, '\x11'); }

// Each test gets its own directory tree with known BiModem files, so a check can tell a file that
// was rewritten or removed from one left alone. TWOWAY.BBS has to be written before START, because
// its first word picks the mode, and with it the exit code the tests expect.
class Torvell : public testing::Test {
 protected:
  // Drive D: holds the BiModem directory; the host's current directory is
  // D:\HOST.
  Torvell() {
    make_dirs(tree / "BIMODEM");
    make_dirs(tree / "HOST");
    tree.map_drive('D');
    tree.enter("HOST");
  }

  void SetUp() override {
    write_file(tree / "BIMODEM/BIMODEM.CFG", CONFIG());
    write_file(tree / "BIMODEM/BIMODEM.LOG", "old log");
    write_file(tree / "BIMODEM/BIMODEM.PTH", "old path");
  }

  void TWOWAY(const std::string& text) { write_file(tree / "HOST/TWOWAY.BBS", text); }

  void START(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all_env = {"DOSDRIVE_D=" + tree.path()};
    all_env.insert(all_env.end(), env.begin(), env.end());
    program.start(args, tree / "HOST", all_env);
  }

  // Nothing on disk has changed.
  void EXPECT_UNTOUCHED(const std::string& twoway) {
    EXPECT_EQ(read_file(tree / "HOST/TWOWAY.BBS"), twoway);
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.CFG"), CONFIG());
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.LOG"), "old log");
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.PTH"), "old path");
  }

  // Starts a HOST run and waits until the whole prompt has reached the
  // caller.
  void START_HOST() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the calling test
    // still goes on to its own checks.
    TWOWAY("HOST:30 D:\\OUT\\ D:\\IN\\\r\n");
    START({"1", "2400", "D:\\BIMODEM"});
    ASSERT_TRUE(program.wait_line_contains(kPrompt)) << program.out() << program.err();
  }

  // The tree is declared before the program so that it is destroyed after it: the directory still
  // exists while the program is being torn down.
  test_support::ScratchDir tree{"torvell"};
  Program program;
};

TEST_F(Torvell, FewerThanThreeArgumentsGiveUsage) {
  // Only the first element spells out its type; the bare lists after it take theirs from it.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"1"}, {"1", "2400"}}) {
    Program p;
    p.start(args, tree / "HOST", {"DOSDRIVE_D=" + tree.path()});
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.out(), USAGE());
    EXPECT_EQ(p.line_received(), "");
  }
}

TEST_F(Torvell, BadArgumentsGiveAReasonAndUsageBeforeAnythingStarts) {
  const std::string twoway = "TERM A B\r\n";
  TWOWAY(twoway);
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // One case for each part of the command line: a port number out of range, a colon with no
  // address after it, an IRQ that is refused, and a path of 3 + 70 = 73 characters.
  for (const Case& c : {Case{{"5", "2400", "D:\\BIMODEM"}, "COM port #"},
                        Case{{"2:", "2400", "D:\\BIMODEM"}, "hexadecimal"},
                        Case{{"2:02F8:9", "2400", "D:\\BIMODEM"}, "IRQ #"},
                        Case{{"1", "2400", "D:\\" + std::string(70, 'B')}, "longer"}}) {
    Program p;
    p.start(c.args, tree / "HOST", {"DOSDRIVE_D=" + tree.path()});
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_NE(p.out().find(c.reason), std::string::npos) << p.out();
    // The usage must be the last thing printed, after the reason. If the output were shorter than
    // the usage, the subtraction would wrap and substr would throw, which also fails the test.
    EXPECT_EQ(p.out().substr(p.out().size() - USAGE().size()), USAGE());
    // The banner with PORT, BAUD and PATH opens a run whose arguments were accepted, so its
    // absence shows that the program stopped while checking them.
    EXPECT_EQ(p.out().find("PORT ="), std::string::npos);
    EXPECT_UNTOUCHED(twoway);
  }
}

TEST_F(Torvell, DeviceThatCannotBeOpenedChangesNothing) {
  const std::string twoway = "MAIL A B C.ZIP\r\n";
  TWOWAY(twoway);
  // The path lies inside the scratch tree, where nothing creates it, so opening COM1 has to fail
  // on any machine.
  START({"1", "2400", "D:\\BIMODEM"}, {"DOSCOM1=" + tree / "no-such-device"});
  EXPECT_EQ(program.wait_exit(), 1);
  EXPECT_NE(program.err().find("COM1"), std::string::npos) << program.err();
  EXPECT_UNTOUCHED(twoway);
}

TEST_F(Torvell, NoCarrierAtStartTouchesNoFile) {
  const std::string twoway = "HOST:30 A B\r\n";
  TWOWAY(twoway);
  program.hand_over_closed_connection();
  START({"1", "2400", "D:\\BIMODEM"});
  EXPECT_EQ(program.wait_exit(), 1);
  // Exit code 1 is shared with the usage errors, so the whole output is compared: the banner shows
  // that the arguments passed, and nothing may follow it.
  EXPECT_EQ(program.out(), "PORT = 1\nBAUD = 2400\nPATH = D:\\BIMODEM\n");
  EXPECT_UNTOUCHED(twoway);
}

TEST_F(Torvell, ShowsItsArgumentsAndPreparesEachMode) {
  struct Case {
    const char* twoway;
    int exit_code;
  };
  // The exit code tells the caller which mode was prepared: 2 for TERM, 4 for MAIL and 0 for ANSI.
  // The HOST tests expect 3, and 1 is left for failures.
  for (const Case& c : {Case{"TERM D:\\OUT\\ D:\\IN\\\r\n", 2},
                        Case{"MAIL D:\\OUT\\ D:\\IN\\ D:\\OUT\\A.ZIP\r\n", 4},
                        Case{"ANSI D:\\OUT\\ D:\\IN\\\r\n", 0}}) {
    SCOPED_TRACE(c.twoway);
    TWOWAY(c.twoway);
    // The round before has deleted the log. Without a new one, the check below that it is gone
    // would pass even if this run deleted nothing.
    write_file(tree / "BIMODEM/BIMODEM.LOG", "old log");
    Program p;
    // The path is given in lower case and two surplus arguments follow it. The banner must repeat
    // the path as typed, while TWOWAY.BBS must hold it in upper case; the surplus arguments must
    // not stop the run.
    p.start({"1", "2400", "d:\\bimodem", "extra", "more"}, tree / "HOST",
            {"DOSDRIVE_D=" + tree.path()});
    EXPECT_EQ(p.wait_exit(), c.exit_code) << p.out() << p.err();
    EXPECT_EQ(p.out().rfind("PORT = 1\nBAUD = 2400\nPATH = d:\\bimodem\n", 0), 0u) << p.out();
    // 26 is the length of the expected first line with its CR and LF. What follows that line is
    // not checked here.
    EXPECT_EQ(read_file(tree / "HOST/TWOWAY.BBS").substr(0, 26),
              "L D:\\BIMODEM\\BIMODEM.LOG\r\n");
    EXPECT_FALSE(file_exists(tree / "BIMODEM/BIMODEM.LOG"));
    // Nothing is sent to the caller outside HOST mode.
    EXPECT_EQ(p.line_received(), "");
  }
  // Read after the loop, so this is the file as the last case, ANSI, left it. SetUp wrote only 8
  // bytes, so the size also proves that the file was rewritten.
  std::string pth = read_file(tree / "BIMODEM/BIMODEM.PTH");
  EXPECT_EQ(pth.size(), 248u);
}

TEST_F(Torvell, MissingConfigurationExitsWithOne) {
  TWOWAY("TERM A B\r\n");
  std::remove((tree / "BIMODEM/BIMODEM.CFG").c_str());
  START({"1", "2400", "D:\\BIMODEM"});
  EXPECT_EQ(program.wait_exit(), 1);
  EXPECT_NE(program.err().find("TORVELL: No such file or directory"), std::string::npos);
  EXPECT_NE(program.out().find("SFOPEN: Unable to open: D:\\BIMODEM\\BIMODEM.CFG"),
            std::string::npos);
  // The old command line is still there, so the configuration must be found before TWOWAY.BBS is
  // rewritten.
  EXPECT_EQ(read_file(tree / "HOST/TWOWAY.BBS"), "TERM A B\r\n");
}

TEST_F(Torvell, HostAnsweredByCarriageReturn) {
  START_HOST();
  program.send_line("\r");
  EXPECT_EQ(program.wait_exit(), 3);
  // The echo reaches the caller before the answer's line feeds.
  EXPECT_EQ(program.line_received(), kPrompt + "\r\n\n");
  // SetUp created this file, so HOST mode must have removed it; the other modes leave a new one
  // behind.
  EXPECT_FALSE(file_exists(tree / "BIMODEM/BIMODEM.PTH"));
  EXPECT_NE(program.out().find(kPrompt + "\r\n\n"), std::string::npos);
}

TEST_F(Torvell, HostAnsweredBySpaceBackspaceTwice) {
  START_HOST();
  program.send_line(" \b \b");
  EXPECT_EQ(program.wait_exit(), 3);
  // The second backspace completes the answer without ENTER. The caller gets only the echo, with
  // no line feeds after it.
  EXPECT_EQ(program.line_received(), kPrompt + " \b \b");
}

TEST_F(Torvell, PortArgumentMovesTheCard) {
  struct Case {
    int com;
    const char* port;
  };
  // The card sits where the argument says, on the IRQ it names; the
  // device is the one behind the COM number given.
  for (const Case& c : {Case{2, "2:02F8:3"}, Case{4, "4:02E8:5"}, Case{3, "3:2e8"}}) {
    // COM1 points at a missing device, so a run that opened it instead of the port named would
    // fail at the start. The last case also leaves out the IRQ and writes the address in lower
    // case.
    SCOPED_TRACE(c.port);
    TWOWAY("HOST:30 A B\r\n");
    Program p(c.com);
    p.start({c.port, "9600", "D:\\BIMODEM"}, tree / "HOST",
            {"DOSDRIVE_D=" + tree.path(), "DOSCOM1=" + tree / "no-such-device"});
    ASSERT_TRUE(p.wait_line_contains(kPrompt)) << p.out() << p.err();
    p.send_line("\r");
    EXPECT_EQ(p.wait_exit(), 3);
    EXPECT_EQ(p.line_received(), kPrompt + "\r\n\n");
  }
}

TEST_F(Torvell, SpaceBackspaceSpaceDoesNotAnswer) {
  START_HOST();
  program.send_line(" \b ");
  // Waiting for the echo proves that all three characters were taken before more are sent, so the
  // answer that follows can only come from the second send.
  ASSERT_TRUE(program.wait_line_contains(kPrompt + " \b "));
  program.send_line("x\r");
  EXPECT_EQ(program.wait_exit(), 3);
  EXPECT_EQ(program.line_received(), kPrompt + " \b x\r\n\n");
}

TEST_F(Torvell, HostAnsweredByEnterOnTheLocalKeyboard) {
  START_HOST();
  program.type("a\r");
  EXPECT_EQ(program.wait_exit(), 3);
  // The other key is consumed and not sent anywhere.
  EXPECT_EQ(program.line_received(), kPrompt + "\n\n");
}

TEST_F(Torvell, CarrierLostWhileWaiting) {
  START_HOST();
  program.hang_up();
  // The result is 1, as when there is no carrier at the start, and not the 3 of an answered
  // prompt.
  EXPECT_EQ(program.wait_exit(), 1);
}

}  // namespace
