/*
 * Exercises the positioned transfers, file creation, closing and existence tests against real
 * files, with injected DOS faults standing in for busy or full disks. Retry rules are checked by
 * counting DOS calls and pauses, so both counters must be reset before each measured step. Console
 * messages are captured and compared as text.
 */
#include <sys/stat.h>

#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

using faults_op = dos::faults::Op;

class FileIoTest : public StoreTest {
 public:
  // A file with 10 known bytes, open read/write.
  int16_t open_sample() {
    { std::ofstream(host("SAMPLE.DAT")) << "0123456789"; }
    int h = dos::open((dos_dir() + "SAMPLE.DAT").c_str(), uint8_t(O_MODE(dos::kOpenReadWrite)));
    EXPECT_GT(h, 0);
    handles_.push_back(h);
    // Opening the sample is itself a DOS call, so the counters start from zero only after it.
    dos::faults::clear();
    clk::reset_wait_counters();
    return int16_t(h);
  }
  // The sample handles are closed before the base fixture does its own cleanup.
  void TearDown() override {
    for (int h : handles_) dos::close(h);
    StoreTest::TearDown();
  }
  std::vector<int> handles_;
};

TEST_F(FileIoTest, ZeroCountsCallNothing) {
  int16_t h = open_sample();
  char buf[4];
  EXPECT_EQ(0, READFILE(h, buf, 0));
  EXPECT_EQ(0, WRITEFILE(h, buf, 0));
  EXPECT_EQ(0, dos::faults::calls(faults_op::Read));
  EXPECT_EQ(0, dos::faults::calls(faults_op::Write));
}

TEST_F(FileIoTest, ReadsStopAtTheEndOfTheFile) {
  int16_t h = open_sample();
  char buf[16] = {};
  EXPECT_EQ(0, SEEKFILE(h, 6, 0));
  // Only 4 bytes remain after offset 6. The first read moves them, the next moves none, and the
  // short count is returned instead of an error.
  EXPECT_EQ(4, READFILE(h, buf, 6));
  EXPECT_STREQ("6789", buf);
  EXPECT_EQ(0, READFILE(h, buf, 6));
  // Origin 1 counts from the current position: 10 - 20 lies before the start of the file, so the
  // seek is refused.
  EXPECT_EQ(-1, SEEKFILE(h, -20, 1));
  EXPECT_EQ(0, SEEKFILE(h, 2, 0));
  EXPECT_EQ(3, WRITEFILE(h, "abc", 3));
  EXPECT_EQ(0, SEEKFILE(h, 0, 0));
  EXPECT_EQ(10, READFILE(h, buf, 10));
  EXPECT_EQ(std::string("01abc56789"), std::string(buf, 10));
}

TEST_F(FileIoTest, ReadRetriesOnlyWithALanDirectory) {
  int16_t h = open_sample();
  char buf[4];
  // The first attempt and 30 retries make 31 calls. The 31st failure exceeds the limit and returns
  // without another pause, which leaves 30 waits of 750 ms.
  dos::faults::fail(faults_op::Read, 31, dos::kErrLockViolation);
  std::strcpy(LAN_PATH, "F:\\LAN\\");
  EXPECT_LT(READFILE(h, buf, 4), 0);
  EXPECT_EQ(31, dos::faults::calls(faults_op::Read));
  EXPECT_EQ(30u, clk::wait_count());
  EXPECT_EQ(30u * 750u, clk::waited_ms());

  // A read that fails a few times and then goes through.
  dos::faults::clear();
  clk::reset_wait_counters();
  dos::faults::fail(faults_op::Read, 3, dos::kErrLockViolation);
  EXPECT_EQ(4, READFILE(h, buf, 4));
  EXPECT_EQ(3u, clk::wait_count());

  // An empty LAN_PATH turns read retries off, so the first refusal is final and no pause is made.
  LAN_PATH[0] = '\0';
  dos::faults::clear();
  clk::reset_wait_counters();
  dos::faults::fail(faults_op::Read, 1, dos::kErrLockViolation);
  EXPECT_LT(READFILE(h, buf, 4), 0);
  EXPECT_EQ(1, dos::faults::calls(faults_op::Read));
  EXPECT_EQ(0u, clk::wait_count());
}

// Writes retry whatever LAN_PATH holds.
TEST_F(FileIoTest, WriteRetriesAlwaysAndStopsOnAFullDisk) {
  int16_t h = open_sample();
  dos::faults::fail(faults_op::Write, 31, dos::kErrWriteFault);
  EXPECT_LT(WRITEFILE(h, "xy", 2), 0);
  EXPECT_EQ(31, dos::faults::calls(faults_op::Write));
  EXPECT_EQ(30u * 750u, clk::waited_ms());

  dos::faults::clear();
  clk::reset_wait_counters();
  dos::faults::fail(faults_op::Write, 2, dos::kErrWriteFault);
  EXPECT_EQ(2, WRITEFILE(h, "xy", 2));
  EXPECT_EQ(2u, clk::wait_count());

  dos::faults::clear();
  // A write that moves 0 bytes is taken as a full disk, not as a failed call: the loop ends at
  // once and returns the bytes moved so far, here 0.
  dos::faults::write_nothing(1);
  EXPECT_EQ(0, WRITEFILE(h, "xy", 2));
  EXPECT_EQ(1, dos::faults::calls(faults_op::Write));
}

// A missing path is one of the errors that CREATEFILE does not wait for, so the message comes
// after the first attempt.
TEST_F(FileIoTest, CreateInAMissingDirectoryReportsAtOnce) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, CREATEFILE((dos_dir() + "NODIR\\X.NDX").c_str()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ("\r\n\nERROR: unable to create: " + dos_dir() + "NODIR\\X.NDX\r\n\n", out);
  EXPECT_EQ(1u, clk::wait_count());  // the pause after the message
  EXPECT_EQ(1000u, clk::waited_ms());
}

// CREATEFILE counts failures from -1, so the 32nd failure is the first to bring the count to 31,
// above the limit of 30. That gives one attempt more than the transfers make.
TEST_F(FileIoTest, CreateRetriesOtherErrorsUpTo32Times) {
  dos::faults::fail(faults_op::Create, 100, dos::kErrAccessDenied);
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, CREATEFILE((dos_dir() + "BUSY.NDX").c_str()));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("unable to create"));
  EXPECT_EQ(32, dos::faults::calls(faults_op::Create));
  EXPECT_EQ(32u, clk::wait_count());  // 31 between attempts, 1 after the message

  dos::faults::clear();
  clk::reset_wait_counters();
  dos::faults::fail(faults_op::Create, 2, dos::kErrAccessDenied);
  int16_t h = CREATEFILE((dos_dir() + "BUSY.NDX").c_str());
  EXPECT_GT(h, 0);
  // Two refusals cost two waits of one second; the third attempt succeeds and prints no message.
  EXPECT_EQ(2u, clk::wait_count());
  EXPECT_EQ(0, CLOSEFILE(h, "BUSY.NDX"));
}

TEST_F(FileIoTest, ErrorMessagesShortenLongNames) {
  std::string name(100, 'N');
  testing::internal::CaptureStdout();
  PRT_ERROR("close", name.c_str());
  // PRT_ERROR copies the name into 79 bytes including the terminator, which leaves 78 characters.
  EXPECT_EQ("\r\n\nERROR: unable to close: " + std::string(78, 'N') + "\r\n\n",
            testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, CLOSEFILE(77, "GONE.IDX"));
  EXPECT_EQ("\r\n\nERROR: unable to close: GONE.IDX\r\n\n", testing::internal::GetCapturedStdout());
}

TEST_F(FileIoTest, ExistenceTests) {
  { std::ofstream(host("OLD.BAK")) << "x"; }
  { std::ofstream(host("RO.BAK")) << "x"; }
  // Read-only files count as existing because FEXIST includes that attribute in its search.
  chmod(host("RO.BAK").c_str(), 0444);
  std::filesystem::create_directory(host("SUB"));
  EXPECT_EQ(1, FEXIST((dos_dir() + "OLD.BAK").c_str()));
  EXPECT_EQ(1, FEXIST((dos_dir() + "RO.BAK").c_str()));
  EXPECT_EQ(1, FEXIST((dos_dir() + "*.BAK").c_str()));
  EXPECT_EQ(0, FEXIST((dos_dir() + "NONE.BAK").c_str()));
  // FEXIST leaves the directory attribute out of its search, so a directory is not reported as a
  // file.
  EXPECT_EQ(0, FEXIST((dos_dir() + "SUB").c_str()));
  std::string sub = dos_dir() + "SUB";
  EXPECT_EQ(1, DEXIST(sub.c_str()));
  // DEXIST drops one trailing backslash before it appends its own, so both spellings search the
  // same pattern.
  EXPECT_EQ(1, DEXIST((sub + "\\").c_str()));
  EXPECT_EQ(0, DEXIST((dos_dir() + "NOSUB").c_str()));
  EXPECT_EQ(0, DEXIST((dos_dir() + "OLD.BAK").c_str()));
  // The caller's transfer area is left as it was.
  dos::FindRecord mine;
  // The search runs on a temporary record, and the caller's pointer must be put back afterwards,
  // or a directory scan in progress would lose its place.
  dos::set_dta(&mine);
  FEXIST((dos_dir() + "OLD.BAK").c_str());
  EXPECT_EQ(&mine, dos::get_dta());
}

// Read/write access is 2 and deny-none sharing adds 0x40. The result depends on the reported DOS
// major version being above 2; otherwise the flags pass through unchanged.
TEST_F(FileIoTest, SharingModeOnDos3AndLater) { EXPECT_EQ(0x42, O_MODE(dos::kOpenReadWrite)); }

}  // namespace
}  // namespace orda_test
