/*
 * Runs torvell_main inside the test process with a socket pair as COM2's device, then checks its
 * exit code, output, waiting time, files and the state of the emulated PC. The clock, the DOS
 * layer, DRIVER, standard input and DOSCOM2 are shared by the whole process, so SetUp puts them in
 * a known state before a run and TearDown restores or resets most of them.
 */
#include "torvell/torvell.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"
#include "torvell/driver.h"

using namespace torvell;

namespace {

using test_support::file_exists;
using test_support::make_dirs;
using test_support::read_file;
using test_support::write_file;

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The whole program in-process on the virtual clock: the line is a
// connection the test holds (its carrier is the connection), the keyboard
// an empty input.
class TorvellMain : public testing::Test {
 protected:
  // Runs before SetUp. The tree member is already built here and is destroyed only after TearDown.
  TorvellMain() {
    make_dirs(tree / "BIMODEM");
    make_dirs(tree / "HOST");
    tree.map_drive('D');
    tree.enter("HOST");
  }

  void SetUp() override {
    clk::use_virtual();
    clk::reset_wait_counters();
    dos::reset_for_tests();
    pc::reset();
    reset_driver_state();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The program gets ends[1] as its line and the test keeps ends[0]. As the device is not a tcp:
    // one, torvell_main skips its early file check, and a missing file is met only after the
    // driver has started.
    setenv("DOSCOM2", ("fd:" + std::to_string(ends[1])).c_str(), 1);
    // Keeps the real standard input open so that TearDown can put it back.
    saved_stdin = dup(STDIN_FILENO);
    int empty = open("/dev/null", O_RDONLY);
    dup2(empty, STDIN_FILENO);
    close(empty);
  }
  void TearDown() override {
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    unsetenv("DOSCOM2");
    close(ends[0]);
    close(ends[1]);
    pc::reset();
    dos::reset_for_tests();
    clk::use_real();
  }

  // Takes the arguments without the program name, hence size() + 1 for argc. The pointers in argv
  // lead into args, which is this function's own copy and lives until the call returns.
  int run_main(std::vector<std::string> args) {
    std::vector<char*> argv;
    static char name[] = "torvell";
    argv.push_back(name);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    CaptureStdout();
    CaptureStderr();
    int code = torvell_main(static_cast<int>(args.size() + 1), argv.data());
    out = GetCapturedStdout();
    err = GetCapturedStderr();
    return code;
  }

  test_support::ScratchDir tree{"torvell"};
  int ends[2] = {-1, -1};
  int saved_stdin = -1;
  std::string out, err;
};

// The socket pair is open, so the run passes the carrier check and fails only when the
// configuration file is opened.
TEST_F(TorvellMain, MissingConfigurationExitsWithOneAndStopsTheDriver) {
  write_file(tree / "HOST/TWOWAY.BBS", "TERM A B\r\n");
  write_file(tree / "BIMODEM/BIMODEM.LOG", "old log");
  EXPECT_EQ(run_main({"2", "2400", "D:\\BIMODEM"}), 1);
  EXPECT_EQ(err, "\nTORVELL: No such file or directory\ntorvell: cannot open D:\\BIMODEM\\BIMODEM.CFG (" +
                     tree / "BIMODEM/BIMODEM.CFG" + "): no such file\n");
  EXPECT_EQ(out,
            "PORT = 2\nBAUD = 2400\nPATH = D:\\BIMODEM\n"
            "SFOPEN: Unable to open: D:\\BIMODEM\\BIMODEM.CFG");
  // The report stays on screen for 2 seconds; nothing else waits that long.
  EXPECT_GE(clk::waited_ms(), 2000u);
  // A missing file is not an access refusal, so SFOPEN does not retry; a single retry would add
  // 1000 ms and break this bound. The 10 ms wait in SETSERIAL fits within it.
  EXPECT_LT(clk::waited_ms(), 2100u);
  EXPECT_EQ(read_file(tree / "HOST/TWOWAY.BBS"), "TERM A B\r\n");
  EXPECT_EQ(read_file(tree / "BIMODEM/BIMODEM.LOG"), "old log");
  EXPECT_FALSE(file_exists(tree / "BIMODEM/BIMODEM.CFG"));
  // The driver was stopped: COM2's vector (IRQ 3) has its owner back and
  // the IRQ line is masked again.
  EXPECT_EQ(pc::FarPtr({pc::peek16({0x2C, 0}), pc::peek16({0x2E, 0})}),
            pc::power_on_vector(0x0B));
  // IRQ 3 is bit 1 << 3 = 0x08 in the mask and interrupt 0x0B in the table, whose entry lies at 4
  // * 0x0B = 0x2C.
  EXPECT_EQ(pc::inp(0x21) & 0x08, 0x08);
  EXPECT_EQ(test_support::read_available(ends[0]), "") << "sent to the caller";
}

}  // namespace
