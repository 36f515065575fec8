/*
 * Drives the keyboard and screen routines through real descriptors: a pipe, an unlinked temporary
 * file and a pseudo-terminal stand in for the standard streams. The keyboard keeps its look-ahead
 * byte and end-of-input flag between calls, and keyboard_open() clears them, so a test redirects
 * standard input first, then opens, then reads. Tests that end the process run in a forked child,
 * while the parent keeps the terminal open and compares its settings afterwards.
 */
#include "platform/pc/bios.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "testsupport/host_files.h"

namespace bios {
namespace {

using test_support::read_available;

// Puts `fd` in place of a standard descriptor for the length of a test.
class Redirect {
 public:
  // The original is duplicated before dup2() replaces it. The standard descriptor then holds its
  // own reference, so callers may close fd straight away.
  Redirect(int fd, int standard) : standard_(standard), saved_(dup(standard)) {
    dup2(fd, standard);
  }
  ~Redirect() {
    dup2(saved_, standard_);
    close(saved_);
  }

 private:
  int standard_, saved_;
};

// After an empty poll, key_waiting() answers from memory for up to a millisecond, so one false
// doesn't prove that nothing has arrived; hence the retries.
bool key_eventually() {
  for (int i = 0; i < 10000; ++i) {
    if (key_waiting()) return true;
    clk::delay_ms(1);
  }
  return key_waiting();
}

TEST(Keyboard, PipeIsReadByteByByteAndItsEndMeansNoKey) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Redirect in(p[0], STDIN_FILENO);
  close(p[0]);
  keyboard_open();
  EXPECT_FALSE(key_waiting()) << "a key from an empty pipe";
  EXPECT_EQ(key_read(), -1);
  // The length is given because the data holds a NUL. Byte 0xFF must come back as 255, distinct
  // from the -1 that means no key.
  ASSERT_EQ(write(p[1], "a\r\0\xff", 4), 4);
  close(p[1]);
  ASSERT_TRUE(key_eventually());
  EXPECT_TRUE(key_waiting()) << "testing took the key";
  EXPECT_EQ(key_read(), 'a');
  EXPECT_EQ(key_read(), 13);
  EXPECT_EQ(key_read(), 0);
  EXPECT_EQ(key_read(), 0xFF);
  EXPECT_FALSE(key_waiting());
  EXPECT_EQ(key_read(), -1);
  keyboard_close();
}

TEST(Keyboard, FileGivesItsBytesThenNoKey) {
  char name[] = "/tmp/bios_keysXXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  ASSERT_EQ(write(fd, "xy", 2), 2);
  lseek(fd, 0, SEEK_SET);
  Redirect in(fd, STDIN_FILENO);
  close(fd);
  keyboard_open();
  std::string got;
  // Two tries more than there are bytes: the third read meets end of file, and the fourth must
  // still report no key.
  for (int i = 0; i < 4; ++i)
    if (key_waiting()) got.push_back(char(key_read()));
  EXPECT_EQ(got, "xy");
  keyboard_close();
}

class TerminalKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
  }
  void TearDown() override {
    close(slave_);
    close(master_);
  }
  // Compares just the input and local flags, the two flag words that raw mode changes.
  bool still_cooked() {
    struct termios now;
    tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag;
  }
  // Runs `body` in a child whose standard input is the terminal and returns
  // its wait status.
  template <typename Body>
  int in_child(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
      dup2(slave_, STDIN_FILENO);
      body();
      // Skips exit handlers, so a body that wants them must call std::exit() itself.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  int master_ = -1, slave_ = -1;
  struct termios cooked_;
};

TEST_F(TerminalKeyboard, RawForTheRunWithoutEchoOrTranslation) {
  Redirect in(slave_, STDIN_FILENO);
  keyboard_open();
  struct termios raw;
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(raw.c_iflag & ICRNL);
  EXPECT_EQ(raw.c_oflag, cooked_.c_oflag) << "output processing changed";
  ASSERT_EQ(write(master_, "\rq", 2), 2);
  ASSERT_TRUE(key_eventually());
  EXPECT_EQ(key_read(), 13);
  ASSERT_TRUE(key_eventually());
  EXPECT_EQ(key_read(), 'q');
  // A mark written after the keys were read reaches the other side after
  // any echo of them.
  ASSERT_EQ(write(slave_, "!", 1), 1);
  std::string seen;
  for (int i = 0; i < 10000 && seen.find('!') == std::string::npos; ++i) {
    struct pollfd p = {master_, POLLIN, 0};
    poll(&p, 1, 1);
    seen += read_available(master_);
  }
  EXPECT_EQ(seen, "!") << "keys echoed";
  keyboard_close();
  EXPECT_TRUE(still_cooked());
}

TEST_F(TerminalKeyboard, RestoredWhenTheProgramExits) {
  int status = in_child([] {
    keyboard_open();
    // Runs the handler that keyboard_open() registered with atexit; there is deliberately no
    // keyboard_close() here.
    std::exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(still_cooked());
}

TEST_F(TerminalKeyboard, RestoredAndSignalStillKillsForEachSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    int status = in_child([sig] {
      keyboard_open();
      kill(getpid(), sig);
      _exit(0);  // not reached: the signal's default action ends the child
    });
    // The handler restores the terminal and raises the signal again, so the parent must see death
    // by that signal, not a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_TRUE(still_cooked()) << sig;
  }
}

TEST(Video, CharactersReachStandardOutputAtOnceAndInOrder) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Empties stdio's buffer first, or earlier test output would land in the pipe.
  std::fflush(stdout);
  {
    Redirect out(p[1], STDOUT_FILENO);
    // Without a newline this text may stay buffered until video_putc() flushes it, which shows
    // that both share one ordered stream.
    std::printf("PORT");
    video_putc('\r');
    video_putc('\n');
    EXPECT_EQ(read_available(p[0]), "PORT\r\n");
    video_putc('\0');
    EXPECT_EQ(read_available(p[0]), std::string(1, '\0'));
  }
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace bios
