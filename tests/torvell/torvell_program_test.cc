// The whole program on a pseudo-terminal: the test is the caller at the
// other end of the line and the operator at the local keyboard.
#include <gtest/gtest.h>

#include <filesystem>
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

// The parentheses around each piece make it a std::string before it is joined, as two string
// literals cannot be added. The widths given to sp() count: the tests compare this text byte for
// byte.
std::string usage_text() {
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

std::string original_config() { return std::string(300, '\x11'); }

// Gives each test its own directory tree with known BiModem files, and one Program ready to start.
// A Program is meant for one child, so tests that go through several cases make a local one per
// case and leave the member unused. Directories are made once in the constructor and files in
// SetUp(), which can be called again to put them back.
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
    write_file(tree / "BIMODEM/BIMODEM.CFG", original_config());
    write_file(tree / "BIMODEM/BIMODEM.LOG", "old log");
    write_file(tree / "BIMODEM/BIMODEM.PTH", "old path");
  }

  void write_twoway(const std::string& text) { write_file(tree / "HOST/TWOWAY.BBS", text); }

  void start_program(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> all_env = {"DOSDRIVE_D=" + tree.path()};
    all_env.insert(all_env.end(), env.begin(), env.end());
    program.start(args, tree / "HOST", all_env);
  }

  // Nothing on disk has changed.
  void expect_untouched(const std::string& twoway) {
    EXPECT_EQ(read_file(tree / "HOST/TWOWAY.BBS"), twoway);
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.CFG"), original_config());
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.LOG"), "old log");
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.PTH"), "old path");
  }

  // Declared before program and so destroyed after it: a child still running is killed before this
  // object's destructor runs.
  test_support::ScratchDir tree{"torvell"};
  Program program;
};

// The output must equal the usage text, with no reason before it, unlike the bad arguments of the
// next test.
TEST_F(Torvell, FewerThanThreeArgumentsGiveUsage) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"1"}, {"1", "2400"}}) {
    Program p;
    p.start(args, tree / "HOST", {"DOSDRIVE_D=" + tree.path()});
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.out(), usage_text());
    EXPECT_EQ(p.line_received(), "");
  }
}

TEST_F(Torvell, BadArgumentsGiveAReasonAndUsageBeforeAnythingStarts) {
  const std::string twoway = "TERM A B\r\n";
  write_twoway(twoway);
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // One case per check: a port number of 5, an address left empty after the colon, an IRQ of 9,
  // and a directory of 73 characters, 3 for the drive and root and 70 letters.
  for (const Case& c : {Case{{"5", "2400", "D:\\BIMODEM"}, "COM port #"},
                        Case{{"2:", "2400", "D:\\BIMODEM"}, "hexadecimal"},
                        Case{{"2:02F8:9", "2400", "D:\\BIMODEM"}, "IRQ #"},
                        Case{{"1", "2400", "D:\\" + std::string(70, 'B')}, "longer"}}) {
    Program p;
    p.start(c.args, tree / "HOST", {"DOSDRIVE_D=" + tree.path()});
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_NE(p.out().find(c.reason), std::string::npos) << p.out();
    // The reason precedes the usage text, so the tail is compared. The absence of a PORT = line
    // then shows that the arguments were turned down before they were echoed.
    EXPECT_EQ(p.out().substr(p.out().size() - usage_text().size()), usage_text());
    EXPECT_EQ(p.out().find("PORT ="), std::string::npos);
    expect_untouched(twoway);
  }
}

TEST_F(Torvell, DeviceThatCannotBeOpenedChangesNothing) {
  const std::string twoway = "MAIL A B C.ZIP\r\n";
  write_twoway(twoway);
  start_program({"1", "2400", "D:\\BIMODEM"}, {"DOSCOM1=" + tree / "no-such-device"});
  EXPECT_EQ(program.wait_exit(), 1);
  EXPECT_NE(program.err().find("COM1"), std::string::npos) << program.err();
  expect_untouched(twoway);
}

// What went wrong, said on standard error with the DOS path, the host path
// and the cause, while standard output keeps its texts and the exit code
// stays. A tcp: line finds a missing file before it listens, so no caller
// is answered only to be dropped.
TEST_F(Torvell, FailuresSayWhatAndWhereOnStandardError) {
  const std::string twoway = "TERM D:\\OUT\\ D:\\IN\\\r\n";
  const std::string start = "PORT = 1\nBAUD = 2400\nPATH = D:\\BIMODEM\n";
  const std::string cfg_missing = start + "SFOPEN: Unable to open: D:\\BIMODEM\\BIMODEM.CFG";
  enum Setup { kNone, kNoConfig, kNoTwoway, kNoLog, kClosedLine };
  // The err text may stand anywhere in standard error, so some rows give just a part of the line;
  // out has to match from the first byte but may be followed by more.
  struct Row {
    const char* name;
    Setup setup;
    std::vector<std::string> env;
    std::string bipath;
    int exit_code;
    std::string err;  // a line of standard error
    std::string out;  // standard output from its start
    bool untouched;
  };
  const Row rows[] = {
      {"configuration missing", kNoConfig, {}, "D:\\BIMODEM", 1,
       "torvell: cannot open D:\\BIMODEM\\BIMODEM.CFG (" + tree / "BIMODEM/BIMODEM.CFG" +
           "): no such file\n",
       cfg_missing, true},
      {"drive not mapped", kNone, {"DOSDRIVE_D="}, "D:\\BIMODEM", 1,
       "torvell: cannot open D:\\BIMODEM\\BIMODEM.CFG: drive D: is not mapped: set DOSDRIVE_D\n",
       cfg_missing, true},
      {"BiModem directory missing", kNone, {}, "D:\\NOWHERE", 1,
       "torvell: cannot open D:\\NOWHERE\\BIMODEM.CFG (" + tree / "NOWHERE/BIMODEM.CFG" +
           "): no such directory\n",
       "PORT = 1\nBAUD = 2400\nPATH = D:\\NOWHERE\nSFOPEN: Unable to open: D:\\NOWHERE\\BIMODEM.CFG",
       true},
      {"TWOWAY.BBS missing", kNoTwoway, {}, "D:\\BIMODEM", 1,
       "torvell: cannot open TWOWAY.BBS (" + tree / "HOST/TWOWAY.BBS" + "): no such file\n",
       start + "SFOPEN: Unable to open: TWOWAY.BBS", true},
      {"tcp: configuration missing", kNoConfig, {"DOSCOM1=tcp:0"}, "D:\\BIMODEM", 1,
       "torvell: cannot open D:\\BIMODEM\\BIMODEM.CFG (" + tree / "BIMODEM/BIMODEM.CFG" +
           "): no such file\n",
       cfg_missing, true},
      {"tcp: drive not mapped", kNone, {"DOSCOM1=tcp:0,telnet", "DOSDRIVE_D="}, "D:\\BIMODEM", 1,
       "drive D: is not mapped: set DOSDRIVE_D\n", cfg_missing, true},
      {"tcp: TWOWAY.BBS missing", kNoTwoway, {"DOSCOM1=tcp:0"}, "D:\\BIMODEM", 1,
       "torvell: cannot open TWOWAY.BBS (", start + "SFOPEN: Unable to open: TWOWAY.BBS", true},
      {"device cannot be opened", kNone, {"DOSCOM1=" + tree / "no-such-device"}, "D:\\BIMODEM", 1,
       "torvell: cannot open COM1 (" + tree / "no-such-device" + "): ", start, true},
      {"no carrier", kClosedLine, {}, "D:\\BIMODEM", 1, "torvell: no carrier on COM1 (fd:", start,
       true},
      {"old log already gone", kNoLog, {}, "D:\\BIMODEM", 2,
       "torvell: nothing deleted: D:\\BIMODEM\\BIMODEM.LOG (" + tree / "BIMODEM/BIMODEM.LOG" +
           ") does not exist\n",
       start, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Puts back the BiModem files the row before may have removed or changed; TWOWAY.BBS is not
    // among them and is written separately.
    SetUp();
    write_twoway(twoway);
    if (r.setup == kNoConfig) std::filesystem::remove(tree / "BIMODEM/BIMODEM.CFG");
    if (r.setup == kNoTwoway) std::filesystem::remove(tree / "HOST/TWOWAY.BBS");
    if (r.setup == kNoLog) std::filesystem::remove(tree / "BIMODEM/BIMODEM.LOG");
    Program p;
    if (r.setup == kClosedLine) p.hand_over_closed_connection();
    std::vector<std::string> env = {"DOSDRIVE_D=" + tree.path()};
    // Row settings go last because start() applies them in order: DOSDRIVE_D= then removes the
    // mapping just made.
    env.insert(env.end(), r.env.begin(), r.env.end());
    p.start({"1", "2400", r.bipath}, tree / "HOST", env);
    EXPECT_EQ(p.wait_exit(), r.exit_code) << p.out() << p.err();
    EXPECT_NE(p.err().find(r.err), std::string::npos) << p.err();
    EXPECT_EQ(p.out().substr(0, r.out.size()), r.out);
    EXPECT_EQ(p.err().find("waiting for a caller"), std::string::npos) << p.err();
    EXPECT_EQ(p.line_received(), "");
    // With the log already gone the program still gets past its checks and ends with 2, the code
    // of a plain TERM run, so its files are not expected to be unchanged.
    if (!r.untouched) continue;
    if (r.setup != kNoTwoway) {
      EXPECT_EQ(read_file(tree / "HOST/TWOWAY.BBS"), twoway);
    }
    if (r.setup != kNoConfig) {
      EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.CFG"), original_config());
    }
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.LOG"), "old log");
    EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.PTH"), "old path");
  }
}

// A port without its DOSCOM variable is the serial device of its number;
// with another port's variable set, that is said.
TEST_F(Torvell, DefaultDeviceIsNamedWhenAnotherPortsVariableIsSet) {
  // COM4's default device, which must not be a real port this test would
  // drive.
  if (std::filesystem::exists("/dev/ttyS3")) GTEST_SKIP() << "/dev/ttyS3 exists; it is not opened by a test";
  write_twoway("TERM A B\r\n");
  Program p(2);
  // Program p(2) gives the child DOSCOM2, and the empty DOSCOM4= clears a value inherited from the
  // test's environment, so COM4 falls back to its default device, numbered one below the port.
  p.start({"4", "2400", "D:\\BIMODEM"}, tree / "HOST", {"DOSDRIVE_D=" + tree.path(), "DOSCOM4="});
  EXPECT_EQ(p.wait_exit(), 1);
  EXPECT_NE(p.err().find("torvell: COM4 is /dev/ttyS3: DOSCOM4 is not set (DOSCOM2 is)\n"),
            std::string::npos)
      << p.err();
  expect_untouched("TERM A B\r\n");
}

// The caller is gone before the program starts, so it stops after showing its arguments, and
// TWOWAY.BBS keeps its HOST line.
TEST_F(Torvell, NoCarrierAtStartTouchesNoFile) {
  const std::string twoway = "HOST:30 A B\r\n";
  write_twoway(twoway);
  program.hand_over_closed_connection();
  start_program({"1", "2400", "D:\\BIMODEM"});
  EXPECT_EQ(program.wait_exit(), 1);
  EXPECT_EQ(program.out(), "PORT = 1\nBAUD = 2400\nPATH = D:\\BIMODEM\n");
  expect_untouched(twoway);
}

// Outside HOST mode the run ends without an answer from the caller, with 2 for TERM, 4 for MAIL
// and 0 for ANSI. The path is shown as typed, in lower case, while the log path put into
// TWOWAY.BBS is in capitals. The two arguments after the third change nothing that is checked
// here.
TEST_F(Torvell, ShowsItsArgumentsAndPreparesEachMode) {
  struct Case {
    const char* twoway;
    int exit_code;
  };
  for (const Case& c : {Case{"TERM D:\\OUT\\ D:\\IN\\\r\n", 2},
                        Case{"MAIL D:\\OUT\\ D:\\IN\\ D:\\OUT\\A.ZIP\r\n", 4},
                        Case{"ANSI D:\\OUT\\ D:\\IN\\\r\n", 0}}) {
    SCOPED_TRACE(c.twoway);
    write_twoway(c.twoway);
    // The run before deleted the log; without a new one the check for its absence below would
    // prove nothing.
    write_file(tree / "BIMODEM/BIMODEM.LOG", "old log");
    Program p;
    p.start({"1", "2400", "d:\\bimodem", "extra", "more"}, tree / "HOST",
            {"DOSDRIVE_D=" + tree.path()});
    EXPECT_EQ(p.wait_exit(), c.exit_code) << p.out() << p.err();
    EXPECT_EQ(p.out().rfind("PORT = 1\nBAUD = 2400\nPATH = d:\\bimodem\n", 0), 0u) << p.out();
    // These 26 bytes are the whole first line: 24 characters, then CR and LF.
    EXPECT_EQ(read_file(tree / "HOST/TWOWAY.BBS").substr(0, 26),
              "L D:\\BIMODEM\\BIMODEM.LOG\r\n");
    EXPECT_FALSE(file_exists(tree / "BIMODEM/BIMODEM.LOG"));
    // Nothing is sent to the caller outside HOST mode.
    EXPECT_EQ(p.line_received(), "");
  }
  // Read once, after the last run. SetUp() left 8 bytes here, so a size of 248 shows that the file
  // was written anew.
  std::string pth = read_file(tree / "BIMODEM/BIMODEM.PTH");
  EXPECT_EQ(pth.size(), 248u);
}

TEST_F(Torvell, PortArgumentMovesTheCard) {
  // The last case leaves out the IRQ and gives the address in lower case without a leading zero;
  // both are accepted.
  struct Case {
    int com;
    const char* port;
  };
  // The card sits where the argument says, on the IRQ it names; the
  // device is the one behind the COM number given.
  for (const Case& c : {Case{2, "2:02F8:3"}, Case{4, "4:02E8:5"}, Case{3, "3:2e8"}}) {
    SCOPED_TRACE(c.port);
    write_twoway("HOST:30 A B\r\n");
    Program p(c.com);
    // COM1 is given a device that does not exist, so a program that opened it instead of the port
    // named in the argument would not get to the prompt. Program sets the variable of the right
    // port, such as DOSCOM2 for 2:02F8:3.
    p.start({c.port, "9600", "D:\\BIMODEM"}, tree / "HOST",
            {"DOSDRIVE_D=" + tree.path(), "DOSCOM1=" + tree / "no-such-device"});
    ASSERT_TRUE(p.wait_line_contains(kPrompt)) << p.out() << p.err();
    p.send_line("\r");
    EXPECT_EQ(p.wait_exit(), 3);
    EXPECT_EQ(p.line_received(), kPrompt + "\r\n\n");
  }
}

// The caller and the operator at the prompt, as the handshake's own tests
// play them in-process, here through the real line and keyboard.
TEST_F(Torvell, HostPromptAnswers) {
  enum Kind { kCaller, kOperator, kHangUp };
  struct Step {
    Kind kind;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int exit_code;
    std::string after_prompt;  // what the caller gets after the prompt
  };
  // Space and backspace sent twice are an answer in themselves and bring no line feeds, so those 4
  // bytes come back as they are. In the third case the x breaks the pattern; the CR then answers,
  // and two line feeds follow its echo.
  const Case cases[] = {
      // The echo reaches the caller before the answer's line feeds.
      {"carriage return", {{kCaller, "\r"}}, 3, "\r\n\n"},
      {"space backspace twice", {{kCaller, " \b \b"}}, 3, " \b \b"},
      {"space backspace space is no answer",
       {{kCaller, " \b "}, {kCaller, "x\r"}}, 3, " \b x\r\n\n"},
      // The other key is consumed and not sent anywhere.
      {"ENTER on the local keyboard", {{kOperator, "a\r"}}, 3, "\n\n"},
      {"carrier lost while waiting", {{kHangUp, ""}}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(tree / "BIMODEM/BIMODEM.PTH", "old path");
    write_file(tree / "BIMODEM/BIMODEM.LOG", "old log");
    write_twoway("HOST:30 D:\\OUT\\ D:\\IN\\\r\n");
    Program p;
    p.start({"1", "2400", "D:\\BIMODEM"}, tree / "HOST", {"DOSDRIVE_D=" + tree.path()});
    ASSERT_TRUE(p.wait_line_contains(kPrompt)) << p.out() << p.err();
    std::string echoed;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.kind == kCaller) p.send_line(step.bytes);
      if (step.kind == kOperator) p.type(step.bytes);
      if (step.kind == kHangUp) p.hang_up();
      // Each step is seen before the next one comes.
      if (step.kind == kCaller && i + 1 < c.steps.size()) {
        // Waiting for the echo keeps the pieces apart: sent together, they could reach the program
        // in one read. The last step has no such wait, since it may end the program. In the third
        // case the text awaited is the prompt followed by space, backspace, space.
        echoed += step.bytes;
        ASSERT_TRUE(p.wait_line_contains(kPrompt + echoed));
      }
    }
    EXPECT_EQ(p.wait_exit(), c.exit_code) << p.out() << p.err();
    EXPECT_FALSE(file_exists(tree / "BIMODEM/BIMODEM.PTH"));
    // After hang_up() the test can read no more from the line, so this case ends with the message
    // on standard error and skips the comparisons below.
    if (c.steps.back().kind == kHangUp) {
      EXPECT_NE(p.err().find("torvell: carrier lost at the HOST prompt"), std::string::npos)
          << p.err();
      continue;
    }
    EXPECT_EQ(p.err(), "");
    EXPECT_EQ(p.line_received(), kPrompt + c.after_prompt);
    // Standard output shows the prompt and what the caller was sent after it, with other text
    // allowed around them.
    EXPECT_NE(p.out().find(kPrompt + c.after_prompt), std::string::npos) << p.out();
  }
}

}  // namespace
