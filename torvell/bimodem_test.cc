/*
 * Runs SETUP_BIMODEM on files in a scratch tree mapped as drive D: and compares the files it
 * leaves, its printed text and its result with values built independently here. The fixture points
 * BIPATH at the tree, switches to a virtual clock and clears injected faults, since all of these
 * are shared by the whole process. A test writes its input files, may arrange for a DOS call to
 * fail, calls run_setup and then reads the files back. Failure tests also check which files had
 * already been changed when the set-up stopped.
 */
#include "torvell/bimodem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"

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

// 26 bytes with the line end. It must agree with the BIPATH that SetUp stores.
const std::string kLogDirective = "L D:\\BIMODEM\\BIMODEM.LOG\r\n";

// Cuts as well as pads: a name of 100 characters comes back as its first 80, as a fixed field
// holds it.
std::string pad80(const std::string& s) { return (s + std::string(80, ' ')).substr(0, 80); }

// A configuration file whose every byte differs from its neighbours, so a
// byte written where it should not be shows.
std::string original_cfg(size_t size = 300) {
  std::string cfg(size, '\0');
  for (size_t i = 0; i < size; ++i) cfg[i] = static_cast<char>(i * 37 + 11);
  // 0x81 has bits 5 and 6 clear, so setting them visibly changes the byte, to 0xE1.
  if (size > 37) cfg[37] = '\x81';
  return cfg;
}

// The expected configuration: time in bytes 0 to 3, the flag byte at 37, then three 80-byte fields
// at 41, 121 and 201. The fields end at 281, so cfg must be at least that long for them to
// overwrite bytes in place; the default 300 leaves a tail that must stay unchanged.
std::string patched_cfg(std::string cfg, uint8_t minutes, uint8_t hours, const std::string& xmit,
                        const std::string& recv) {
  cfg[0] = 0;
  cfg[1] = 0;
  cfg[2] = static_cast<char>(minutes);
  cfg[3] = static_cast<char>(hours);
  cfg[37] = static_cast<char>(cfg[37] | 0x60);
  cfg.replace(41, 80, pad80(xmit));
  cfg.replace(121, 80, pad80(recv));
  cfg.replace(201, 80, pad80("D:\\BIMODEM\\BIMODEM.LOG"));
  return cfg;
}

// Each record takes 8 + 80 + 160 = 248 bytes; no names give an empty file.
std::string pth_records(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += "U       " + pad80(name) + std::string(160, ' ');
  return out;
}

class SetupBimodem : public testing::Test {
 protected:
  // Drive D: holds the BiModem directory; the host's current directory is
  // D:\HOST.
  SetupBimodem() {
    make_dirs(tree / "BIMODEM");
    make_dirs(tree / "HOST");
    tree.map_drive('D');
    // TWOWAY.BBS is opened by bare name, so the set-up finds it only through the current
    // directory.
    tree.enter("HOST");
  }

  void SetUp() override {
    // The retries and the error report wait for seconds; on the virtual clock the tests can check
    // those waits through waited_ms.
    clk::use_virtual();
    clk::reset_wait_counters();
    dos::reset_for_tests();
    dos::faults::clear();
    // File names are appended to BIPATH directly, so the final backslash is required.
    std::strcpy(BIPATH, "D:\\BIMODEM\\");
  }
  // Undoes the process-wide settings so that a leftover fault or the virtual clock does not reach
  // the next test.
  void TearDown() override {
    dos::faults::clear();
    dos::reset_for_tests();
    clk::use_real();
  }

  std::string cfg_path() const { return tree / "BIMODEM/BIMODEM.CFG"; }
  std::string log_path() const { return tree / "BIMODEM/BIMODEM.LOG"; }
  std::string pth_path() const { return tree / "BIMODEM/BIMODEM.PTH"; }
  std::string twoway_path() const { return tree / "HOST/TWOWAY.BBS"; }

  // Rewrites all four files, because a run deletes the log and may delete or replace the path
  // file. Loops over cases call it on each pass to start from the same state.
  void write_all_files(const std::string& twoway, const std::string& cfg = original_cfg()) {
    write_file(cfg_path(), cfg);
    write_file(twoway_path(), twoway);
    write_file(log_path(), "old log\r\n");
    write_file(pth_path(), "old path file");
  }

  // Runs the set-up, keeping what it printed.
  int run_setup() {
    // Both captures must be collected before the next run starts them again. Each run replaces the
    // text in out and err.
    CaptureStdout();
    CaptureStderr();
    int result = SETUP_BIMODEM();
    out = GetCapturedStdout();
    err = GetCapturedStderr();
    return result;
  }

  test_support::ScratchDir tree{"torvell"};
  std::string out, err;
};

// What a run should do to BIMODEM.PTH: leave the old contents, remove it, or replace it with
// records.
enum class Pth { Untouched, Deleted, Written };

// One request text and its expected effects. time_shown is the signed number printed, while
// minutes and hours are the bytes stored from it; records matters only when pth is Written.
struct ModeCase {
  const char* name;
  std::string twoway;
  int result;
  const char* mode_shown;
  int time_shown;
  uint8_t minutes, hours;
  std::string xmit, recv;
  Pth pth;
  std::vector<std::string> records;
};

TEST_F(SetupBimodem, EachModeWritesItsFiles) {
  // Some rows turn on arithmetic or on the cut after four letters. "TERMINAL" is cut to "TERM".
  // "HOST:-61" divides toward zero, giving -1 hour and -1 minute, both stored as 0xFF.
  // "HOST:65581" wraps to 65581 - 65536 = 45. "HOST" without digits gives time 0, not the default
  // of 120 minutes that MAIL and unknown modes keep.
  const std::vector<ModeCase> cases = {
      {"mail", "MAIL D:\\OUT\\ D:\\IN\\ D:\\OUT\\A.ZIP D:\\OUT\\B.ZIP\r\n", 4, "MAIL", 120, 0, 2,
       "D:\\OUT\\", "D:\\IN\\", Pth::Written, {"D:\\OUT\\A.ZIP", "D:\\OUT\\B.ZIP"}},
      {"mail without files", "MAIL D:\\OUT\\ D:\\IN\\\r\n", 4, "MAIL", 120, 0, 2, "D:\\OUT\\",
       "D:\\IN\\", Pth::Written, {}},
      {"term", "TERM D:\\OUT\\ D:\\IN\\\r\n", 2, "TERM", 720, 0, 12, "D:\\OUT\\", "D:\\IN\\",
       Pth::Untouched, {}},
      {"terminal counts as term", "TERMINAL D:\\X\\ D:\\Y\\ F.ZIP", 2, "TERM", 720, 0, 12,
       "D:\\X\\", "D:\\Y\\", Pth::Untouched, {}},
      {"host with time", "HOST:90 D:\\OUT\\ D:\\IN\\\r\n", 3, "HOST", 90, 30, 1, "D:\\OUT\\",
       "D:\\IN\\", Pth::Deleted, {}},
      {"host alone", "HOST\r\n", 3, "HOST", 0, 0, 0, "", "", Pth::Deleted, {}},
      {"host time negative", "HOST:-61 A B", 3, "HOST", -61, 0xFF, 0xFF, "A", "B", Pth::Deleted,
       {}},
      {"host time kept to 16 bits", "HOST:65581 A B", 3, "HOST", 45, 45, 0, "A", "B",
       Pth::Deleted, {}},
      {"lower case mode", "term D:\\OUT\\ D:\\IN\\", 0, "term", 120, 0, 2, "D:\\OUT\\",
       "D:\\IN\\", Pth::Untouched, {}},
      {"other mode", "XFER A B", 0, "XFER", 120, 0, 2, "A", "B", Pth::Untouched, {}},
      {"empty file", "", 0, "", 120, 0, 2, "", "", Pth::Untouched, {}},
      {"blank first line shifts the fields", "\r\nMAIL D:\\OUT\\ D:\\IN\\ A.ZIP", 0, "", 120, 0,
       2, "MAIL", "D:\\OUT\\", Pth::Untouched, {}},
      {"zero byte ends the text", std::string("MAIL D:\\OUT\\ D:\\IN\\ A.ZIP\0B.ZIP C.ZIP", 37),
       4, "MAIL", 120, 0, 2, "D:\\OUT\\", "D:\\IN\\", Pth::Written, {"A.ZIP"}},
      {"control and high bytes separate", "MAIL\xA0X\tY\x1A Z.ZIP\x7FQ\xFF", 4, "MAIL", 120, 0,
       2, "X", "Y", Pth::Written, {"Z.ZIP\x7FQ"}},
      {"path longer than its field is cut",
       "MAIL " + std::string(100, 'X') + " D:\\IN\\ " + std::string(90, 'F'), 4, "MAIL", 120, 0,
       2, std::string(80, 'X'), "D:\\IN\\", Pth::Written, {std::string(80, 'F')}},
  };

  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_all_files(c.twoway);
    EXPECT_EQ(run_setup(), c.result);

    EXPECT_EQ(read_file(cfg_path()),
              patched_cfg(original_cfg(), c.minutes, c.hours, c.xmit, c.recv));
    std::string stamped = c.twoway;
    // The directive overwrites the head of the file without shortening it. "HOST\r\n" therefore
    // grows from 6 to 26 bytes, and a longer text keeps what follows byte 26.
    stamped.resize(std::max(stamped.size(), kLogDirective.size()));
    stamped.replace(0, kLogDirective.size(), kLogDirective);
    EXPECT_EQ(read_file(twoway_path()), stamped);
    EXPECT_FALSE(file_exists(log_path()));
    switch (c.pth) {
      case Pth::Untouched:
        EXPECT_EQ(read_file(pth_path()), "old path file");
        break;
      case Pth::Deleted:
        EXPECT_FALSE(file_exists(pth_path()));
        break;
      case Pth::Written:
        EXPECT_EQ(read_file(pth_path()), pth_records(c.records));
        break;
    }
    // The paths are printed at 50 characters, fewer than the 80 stored, and the time line has no
    // line end.
    std::string shown = std::string("\nMODE = ") + c.mode_shown + "\nXMIT = " +
                        pad80(c.xmit).substr(0, 50) + "\nRECV = " + pad80(c.recv).substr(0, 50) +
                        "\n\nTIME = " + std::to_string(c.time_shown);
    EXPECT_EQ(out, shown);
    // Silence is expected because the files to be deleted exist; a missing one would be noted on
    // the error stream.
    EXPECT_EQ(err, "");
  }
}

TEST_F(SetupBimodem, MailRecordsHaveTheExactLayout) {
  write_all_files("MAIL D:\\OUT\\ D:\\IN\\ D:\\OUT\\A.ZIP D:\\OUT\\B.ZIP\r\n");
  ASSERT_EQ(run_setup(), 4);
  std::string pth = read_file(pth_path());
  // Two records of 248 bytes, with nothing before, between or after them.
  ASSERT_EQ(pth.size(), 496u);
  EXPECT_EQ(pth.substr(0, 8), "U       ");
  EXPECT_EQ(pth.substr(8, 80), "D:\\OUT\\A.ZIP" + std::string(68, ' '));
  EXPECT_EQ(pth.substr(88, 160), std::string(160, ' '));
  EXPECT_EQ(pth.substr(248, 8), "U       ");
  EXPECT_EQ(pth.substr(256, 80), "D:\\OUT\\B.ZIP" + std::string(68, ' '));

  std::string cfg = read_file(cfg_path());
  // The default 120 minutes is stored as 0 minutes and 2 hours, in bytes 2 and 3.
  EXPECT_EQ(cfg.substr(0, 4), std::string("\0\0\0\2", 4));
  // The directive's "L " and line end are dropped: 22 characters of path and 58 spaces fill the
  // field.
  EXPECT_EQ(cfg.substr(201, 80), "D:\\BIMODEM\\BIMODEM.LOG" + std::string(58, ' '));
  EXPECT_EQ(read_file(twoway_path()).substr(0, 26), "L D:\\BIMODEM\\BIMODEM.LOG\r\n");
}

TEST_F(SetupBimodem, OnlyTheFirst4080BytesAreRead) {
  std::string text = "MAIL D:\\OUT\\ D:\\IN\\";
  // Each name adds 12 bytes to the 19 of the opening words, so the text runs past 4080 in the
  // middle of a name.
  for (int i = 0; text.size() < 4200; ++i) text += " F" + std::to_string(100000 + i) + ".ZIP";
  // What lies within the first 4080 bytes, a name cut at the boundary
  // included, and nothing after it.
  std::vector<std::string> expected;
  std::string head = text.substr(0, 4080);
  // Steps over the mode and the two directories: the third space is at 19, so the first name
  // starts at 20.
  size_t start = head.find(' ', head.find(' ', head.find(' ') + 1) + 1) + 1;
  while (start < head.size()) {
    // The last name has no space after it within the 4080 bytes. It is kept as cut, here "F100".
    size_t end = head.find(' ', start);
    if (end == std::string::npos) end = head.size();
    expected.push_back(head.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_NE(text[4080], ' ') << "the test wants a name cut at the boundary";
  write_all_files(text);
  ASSERT_EQ(run_setup(), 4);
  EXPECT_EQ(read_file(pth_path()), pth_records(expected));
  // The unread tail must survive too, since the stamp replaces just the first 26 bytes.
  EXPECT_EQ(read_file(twoway_path()), kLogDirective + text.substr(kLogDirective.size()));
}

TEST_F(SetupBimodem, FlagByteGetsBitsFiveAndSix) {
  // Covers both bits clear and both already set: 0x81 becomes 0xE1 and 0x00 becomes 0x60, while
  // 0x60 and 0xFF stay as they are.
  for (uint8_t before : {0x81, 0x60, 0x00, 0xFF}) {
    std::string cfg = original_cfg();
    cfg[37] = static_cast<char>(before);
    write_all_files("TERM A B", cfg);
    run_setup();
    std::string after = read_file(cfg_path());
    EXPECT_EQ(static_cast<uint8_t>(after[37]), before | 0x60) << int(before);
    // Bytes 38 to 40 are read and written back in the same block as the flag byte, and no path
    // field covers them afterwards.
    EXPECT_EQ(after.substr(38, 3), cfg.substr(38, 3));
  }
}

TEST_F(SetupBimodem, ShortConfigurationIsExtended) {
  std::string cfg = original_cfg(10);
  write_all_files("TERM A B", cfg);
  ASSERT_EQ(run_setup(), 2);
  std::string after = read_file(cfg_path());
  // The last path field starts at 201 and is 80 bytes long, so the file ends at 281.
  ASSERT_EQ(after.size(), 281u);
  EXPECT_EQ(after.substr(4, 6), cfg.substr(4, 6));
  EXPECT_EQ(static_cast<uint8_t>(after[37]), 0x60);
  // Reading at offset 37 of a 10-byte file yields nothing, so these bytes come from the zeroed
  // block. Bytes 10 to 36 are never written by the set-up and are not checked.
  EXPECT_EQ(after.substr(38, 3), std::string(3, '\0'));
  EXPECT_EQ(after.substr(41, 80), pad80("A"));
}

// The configuration is opened before TWOWAY.BBS is stamped, so a failure there must leave the
// request and the old log intact.
TEST_F(SetupBimodem, MissingConfigurationChangesNothing) {
  write_file(twoway_path(), "MAIL A B C.ZIP");
  write_file(log_path(), "old log");
  EXPECT_EQ(run_setup(), 1);
  EXPECT_EQ(err, "\nTORVELL: No such file or directory\ntorvell: cannot open D:\\BIMODEM\\BIMODEM.CFG (" +
                     cfg_path() + "): no such file\n");
  EXPECT_EQ(out, "SFOPEN: Unable to open: D:\\BIMODEM\\BIMODEM.CFG");
  EXPECT_EQ(read_file(twoway_path()), "MAIL A B C.ZIP");
  EXPECT_EQ(read_file(log_path()), "old log");
  EXPECT_FALSE(file_exists(cfg_path()));
  EXPECT_FALSE(file_exists(pth_path()));
  // No retries for a missing file; the report stays on screen 2 seconds.
  EXPECT_EQ(clk::waited_ms(), 2000u);
}

// By now the configuration is open, but the first write to it comes after TWOWAY.BBS has been
// opened and stamped.
TEST_F(SetupBimodem, MissingTwowayLeavesConfigurationAlone) {
  write_file(cfg_path(), original_cfg());
  write_file(log_path(), "old log");
  EXPECT_EQ(run_setup(), 1);
  EXPECT_EQ(err, "\nTORVELL: No such file or directory\ntorvell: cannot open TWOWAY.BBS (" +
                     twoway_path() + "): no such file\n");
  EXPECT_EQ(out, "SFOPEN: Unable to open: TWOWAY.BBS");
  EXPECT_EQ(read_file(cfg_path()), original_cfg());
  EXPECT_EQ(read_file(log_path()), "old log");
}

TEST_F(SetupBimodem, TwowayHeldForThreeSecondsOpensLater) {
  write_all_files("HOST:45 A B");
  // Three opens fail, each followed by a one-second wait, and the fourth succeeds: 3000 ms in all,
  // with no report.
  dos::faults::fail(dos::faults::Op::Open, 3, dos::kErrSharingViolation, "TWOWAY.BBS");
  EXPECT_EQ(run_setup(), 3);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.find("Unable"), std::string::npos);
  EXPECT_EQ(clk::waited_ms(), 3000u);
  EXPECT_EQ(static_cast<uint8_t>(read_file(cfg_path())[2]), 45);
}

TEST_F(SetupBimodem, TwowayHeldTooLongGivesUpAfterElevenAttempts) {
  write_all_files("HOST:45 A B");
  // 100 failures are more than the attempts made, so the file stays locked to the end.
  dos::faults::fail(dos::faults::Op::Open, 100, dos::kErrLockViolation, "TWOWAY.BBS");
  EXPECT_EQ(run_setup(), 1);
  EXPECT_EQ(err, "\nTORVELL: Permission denied\ntorvell: cannot open TWOWAY.BBS (" + twoway_path() +
                     "): locked by another program\n");
  EXPECT_EQ(out, "SFOPEN: Unable to open: TWOWAY.BBS");
  // The configuration file's open, then eleven of TWOWAY.BBS.
  EXPECT_EQ(dos::faults::calls(dos::faults::Op::Open), 12);
  // Ten one-second pauses lie between eleven attempts; the other 2 seconds keep the report on
  // screen.
  EXPECT_EQ(clk::waited_ms(), 10 * 1000u + 2000u);
  EXPECT_EQ(read_file(cfg_path()), original_cfg());
  EXPECT_EQ(read_file(twoway_path()), "HOST:45 A B");
}

// Before a line waits for its caller: a missing file ends the run with
// SFOPEN's report; a held file (SFOPEN waits for it) and a missing old log
// do not, and nothing is changed either way.
TEST_F(SetupBimodem, FilesPresentBeforeACallerIsAnswered) {
  struct Case {
    const char* name;
    const char* remove;      // a file of the tree that is missing
    bool held;               // TWOWAY.BBS is locked by another program
    bool present;
    std::string out;
  };
  const Case cases[] = {
      {"all there", nullptr, false, true, ""},
      {"old log gone", "BIMODEM/BIMODEM.LOG", false, true, ""},
      {"request held", nullptr, true, true, ""},
      {"configuration missing", "BIMODEM/BIMODEM.CFG", false, false,
       "SFOPEN: Unable to open: D:\\BIMODEM\\BIMODEM.CFG"},
      {"request missing", "HOST/TWOWAY.BBS", false, false, "SFOPEN: Unable to open: TWOWAY.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_all_files("HOST:45 A B");
    if (c.remove != nullptr) std::remove((tree / c.remove).c_str());
    dos::faults::clear();
    // A single try is refused and the file counts as there, unlike in SETUP_BIMODEM, which would
    // retry.
    if (c.held) dos::faults::fail(dos::faults::Op::Open, 100, dos::kErrSharingViolation, "TWOWAY.BBS");
    CaptureStdout();
    CaptureStderr();
    // Given in lower case on purpose: the report must show the path in upper case.
    EXPECT_EQ(torvell::bimodem_files_present("d:\\bimodem\\"), c.present);
    out = GetCapturedStdout();
    err = GetCapturedStderr();
    EXPECT_EQ(out, c.out);
    // A missing file must leave text on the error stream, and a present one must not.
    EXPECT_EQ(err.empty(), c.present) << err;
    const std::string removed = c.remove ? c.remove : "";
    if (removed != "BIMODEM/BIMODEM.CFG") {
      EXPECT_EQ(read_file(cfg_path()), original_cfg());
    }
    if (removed != "HOST/TWOWAY.BBS") {
      EXPECT_EQ(read_file(twoway_path()), "HOST:45 A B");
    }
  }
}

// The path file is created last, so the patched configuration, the deleted log and the stamped
// request all remain when that fails. The result is 1 without any message, because this file is
// created directly and not through SFOPEN.
TEST_F(SetupBimodem, PathFileNotCreatedFailsQuietly) {
  write_all_files("MAIL D:\\OUT\\ D:\\IN\\ A.ZIP");
  dos::faults::fail(dos::faults::Op::Create, 1, dos::kErrAccessDenied, "BIMODEM.PTH");
  EXPECT_EQ(run_setup(), 1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.find("Unable"), std::string::npos);
  EXPECT_EQ(read_file(cfg_path()), patched_cfg(original_cfg(), 0, 2, "D:\\OUT\\", "D:\\IN\\"));
  EXPECT_FALSE(file_exists(log_path()));
  EXPECT_EQ(read_file(twoway_path()).substr(0, 26), kLogDirective);
}

// A failed read counts as zero bytes, so no mode is recognised and the result is 0. The run still
// goes on: the configuration gets the default 2 hours and blank paths, and the path file is left
// alone.
TEST_F(SetupBimodem, UnreadableTwowayCountsAsEmpty) {
  write_all_files("MAIL A B C.ZIP");
  dos::faults::fail(dos::faults::Op::Read, 1, dos::kErrReadFault, "TWOWAY.BBS");
  EXPECT_EQ(run_setup(), 0);
  EXPECT_EQ(read_file(cfg_path()), patched_cfg(original_cfg(), 0, 2, "", ""));
  EXPECT_EQ(read_file(pth_path()), "old path file");
}

}  // namespace
