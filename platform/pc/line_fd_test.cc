/*
 * Exercises the lines that open_com returns against real kernel objects: a pseudo-terminal for
 * COM2 and a socket pair for COM3. The test keeps the far end and plays the caller, and the device
 * is named through a DOSCOM variable that has to be set before open_com runs. Bytes and hang-ups
 * cross with a delay, so expectations poll through eventually. One test reaches the line through
 * the emulated UART and interrupt controller ports instead.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/pc/line.h"
#include "platform/pc/line_rate.h"
#include "platform/pc/line_termios.h"
#include "platform/pc/pc.h"
#include "testsupport/host_files.h"

namespace line {
namespace {

using test_support::read_available;

// Gives the kernel and the line's once-a-millisecond polling time to move
// bytes: true as soon as `done` holds, false after about ten seconds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    clk::delay_ms(1);
  }
  return done();
}

// Each poll empties the line, so the result can hold more than `count` bytes. A timeout is not
// reported: it shows as a shorter string, which the caller's comparison catches.
std::string receive_all(Line& l, size_t count) {
  std::string got;
  eventually([&] {
    for (int c; (c = l.receive()) >= 0;) got.push_back(char(c));
    return got.size() >= count;
  });
  return got;
}

class PtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::use_real();
    // The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps the terminal from
    // becoming the controlling one, and the name is copied because ptsname returns a static
    // buffer.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_name_ = ptsname(master_);
    setenv("DOSCOM2", slave_name_.c_str(), 1);
    std::string error;
    line_ = open_com(2, &error);
    ASSERT_NE(line_, nullptr) << error;
  }
  void TearDown() override {
    pc::reset();
    line_.reset();
    // -1 means the test has already closed the master to hang up; closing the old number again
    // could hit a descriptor opened since.
    if (master_ >= 0) close(master_);
    unsetenv("DOSCOM2");
  }
  void write_master(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  int master_ = -1;
  std::string slave_name_;
  std::unique_ptr<Line> line_;
};

TEST_F(PtyLineTest, RawBytesBothWays) {
  // A terminal in its usual mode would turn CR into LF and take 0x03 and 0x1A as interrupt and
  // suspend. 0xFF has to arrive as 255: as -1 it would end the loop in receive_all.
  std::string to_line("A\r\n\x03\x1a\xff", 6);
  write_master(to_line);
  EXPECT_EQ(receive_all(*line_, to_line.size()), to_line);

  std::string from_line("b\n\r\x7f", 4);
  for (char c : from_line) line_->send(uint8_t(c));
  std::string got;
  EXPECT_TRUE(eventually([&] {
    got += read_available(master_);
    return got.size() >= from_line.size();
  }));
  // An echo of what the caller sent would have reached the caller's side
  // before the line could read it, so ahead of these bytes.
  EXPECT_EQ(got, from_line) << "translated or echoed";
}

TEST_F(PtyLineTest, CarrierWhileTheOtherSideHoldsItOpen) {
  EXPECT_TRUE(line_->carrier());
  // Still there after the host has been asked again, as it is while bytes
  // come in.
  write_master("k");
  EXPECT_EQ(receive_all(*line_, 1), "k");
  EXPECT_TRUE(line_->carrier());
  close(master_);
  master_ = -1;
  EXPECT_TRUE(eventually([&] { return !line_->carrier(); }));
  line_->send('x');  // a line without its other side swallows the byte
  EXPECT_EQ(line_->receive(), -1);
}

// A pseudo-terminal keeps 8 bits and no parity whatever it is told, so the
// frame is checked on the settings themselves.
TEST_F(PtyLineTest, OpenedRawAndConfiguredToTheRate) {
  // Terminal settings belong to the device, not to a descriptor, so this second one sees what the
  // line has set.
  int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  struct termios t;
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_FALSE(t.c_cflag & HUPCL) << "closing would hang up the caller";
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(t.c_iflag & (ICRNL | IXON | ISTRIP));
  EXPECT_FALSE(t.c_oflag & OPOST);
  for (auto c : {std::pair<uint32_t, speed_t>{2400, B2400}, {300, B300},
                 {115200, B115200}}) {
    line_->configure(c.first, 0x03);
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.second);
  }
  uint32_t rate = 0;
  line_->configure(7200, 0x03);  // no B constant
  ASSERT_TRUE(get_terminal_rate(fd, &rate));
  EXPECT_EQ(rate, 7200u);
  line_->configure(9600, 0x03);
  ASSERT_TRUE(get_terminal_rate(fd, &rate));
  EXPECT_EQ(rate, 9600u);
  close(fd);
}

TEST(LineFrame, LineControlBitsBecomeTerminalFlags) {
  struct Case {
    uint8_t lcr;
    tcflag_t set, clear;
  };
  // The low two bits choose 5 to 8 data bits, 0x04 a second stop bit, 0x08 parity, 0x10 even and
  // 0x20 fixed parity. So 0x01 | 0x38 is 6 bits with parity on, even and fixed: CS6, PARENB and
  // CMSPAR without PARODD.
  const Case cases[] = {
      {0x03, CS8, CSTOPB | PARENB | PARODD | CMSPAR},
      {0x00, CS5, CSTOPB | PARENB},
      {0x02 | 0x04, CS7 | CSTOPB, PARENB},
      {0x03 | 0x08, CS8 | PARENB | PARODD, CMSPAR},
      {0x03 | 0x18, CS8 | PARENB, PARODD | CMSPAR},
      {0x01 | 0x38, CS6 | PARENB | CMSPAR, PARODD},
  };
  for (const Case& c : cases) {
    struct termios t = {};
    // Starting with the frame flags on exposes a bit that set_frame fails to clear. CLOCAL is no
    // part of the frame and has to survive.
    t.c_cflag = CS8 | CSTOPB | PARENB | PARODD | CMSPAR | CLOCAL;
    set_frame(t, c.lcr);
    // CSIZE is a field of several bits and CS5 is zero, so the size is compared as a value; a flag
    // test would pass for CS5 whatever was set.
    EXPECT_EQ(t.c_cflag & CSIZE, c.set & CSIZE) << int(c.lcr);
    EXPECT_EQ(t.c_cflag & (c.set & ~CSIZE), c.set & ~CSIZE) << int(c.lcr);
    EXPECT_EQ(t.c_cflag & c.clear, 0u) << int(c.lcr);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
  }
}

int entries;
std::string received;

// Loops while the interrupt identification register reports received data, since one entry may
// stand for several bytes. The last write is the end-of-interrupt command, without which the
// controller would hold back further interrupts of this level.
void receive_isr() {
  ++entries;
  while (pc::inp(0x2F8 + 2) == 0x04) received.push_back(char(pc::inp(0x2F8)));
  pc::outp(0x20, 0x20);
}

// The whole way: bytes from the caller reach an interrupt routine while the
// program waits, and bytes written to THR reach the caller.
TEST_F(PtyLineTest, InterruptsDeliveredFromTheHostLineDuringDelays) {
  pc::reset();
  pc::attach(2, std::move(line_));
  // COM2 uses IRQ 3, vector 8 + 3 = 0x0B, whose entry lies at 4 * 0x0B = 0x2C: offset first,
  // segment at 0x2E.
  poke16(pc::FarPtr{0x2C, 0}, pc::isr_address(&receive_isr).offset);
  poke16(pc::FarPtr{0x2E, 0}, pc::isr_address(&receive_isr).segment);
  // With the handler in place, three gates open: OUT2 in the modem control register (0x08 of
  // 0x0B), the mask bit of IRQ 3 and the UART's received-data enable. With one of them shut, no
  // byte would reach receive_isr.
  pc::outp(0x2F8 + 4, 0x0B);
  pc::outp(0x21, pc::inp(0x21) & ~0x08);
  pc::outp(0x2F8 + 1, 0x01);
  entries = 0;
  received.clear();
  write_master("ring");
  EXPECT_TRUE(eventually([] { return received.size() >= 4; }));
  EXPECT_EQ(received, "ring");
  pc::outp(0x2F8, '!');
  std::string got;
  EXPECT_TRUE(eventually([&] { return !(got += read_available(master_)).empty(); }));
  EXPECT_EQ(got, "!");
  EXPECT_EQ(pc::inp(0x2F8 + 6) & 0x80, 0x80);
  close(master_);
  master_ = -1;
  EXPECT_TRUE(eventually([] { return !(pc::inp(0x2F8 + 6) & 0x80); }));
}

TEST(SocketLine, CarrierWhileConnectedAndBytesBothWays) {
  clk::use_real();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  setenv("DOSCOM3", ("fd:" + std::to_string(sv[1])).c_str(), 1);
  std::string error;
  std::unique_ptr<Line> l = open_com(3, &error);
  // Unset ahead of the assertion, because a failed ASSERT leaves the test at once and the variable
  // would stay set for later ones.
  unsetenv("DOSCOM3");
  ASSERT_NE(l, nullptr) << error;
  close(sv[1]);  // the line holds its own descriptor
  EXPECT_TRUE(l->carrier());
  for (char c : std::string("up")) l->send(uint8_t(c));
  std::string got;
  EXPECT_TRUE(eventually([&] { return (got += read_available(sv[0])).size() >= 2; }));
  EXPECT_EQ(got, "up");
  ASSERT_EQ(write(sv[0], "bye", 3), 3);
  close(sv[0]);
  EXPECT_EQ(receive_all(*l, 3), "bye") << "bytes sent before the close lost";
  EXPECT_TRUE(eventually([&] { return !l->carrier(); }));
  l->send('x');  // no SIGPIPE, nothing thrown
}

TEST(OpenCom, RefusalsCarryAOneLineReason) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  struct Case {
    int com;
    std::string device;  // empty: DOSCOM<n> unset
    std::string reason;
  };
  const Case cases[] = {
      {1, "/nonexistent/tty", "cannot open COM1 (/nonexistent/tty): No such file or directory"},
      {1, "/dev/null", "cannot use COM1 (/dev/null): not a terminal device"},
      {2, "fd:x1", "COM2 (fd:x1): \"x1\" is not a descriptor number"},
      {2, "fd:", "COM2 (fd:): \"\" is not a descriptor number"},
      {2, "fd:4000", "COM2 (fd:4000): descriptor 4000 is not open"},
      {3, "fd:" + std::to_string(pipe_fds[0]),
       "COM3 (fd:" + std::to_string(pipe_fds[0]) +
           "): descriptor " + std::to_string(pipe_fds[0]) +
           " is neither a socket nor a terminal"},
      {5, "", "COM5: there is no such port"},
  };
  for (const Case& c : cases) {
    std::string variable = "DOSCOM" + std::to_string(c.com);
    setenv(variable.c_str(), c.device.c_str(), 1);
    std::string error;
    EXPECT_EQ(open_com(c.com, &error), nullptr) << c.device;
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    unsetenv(variable.c_str());
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// Ports count from one and the tty names from zero, hence COM4 and ttyS3.
TEST(OpenCom, DeviceIsDoscomOrTtySOfThePort) {
  unsetenv("DOSCOM4");
  EXPECT_EQ(com_device(4), "/dev/ttyS3");
  setenv("DOSCOM4", "", 1);
  EXPECT_EQ(com_device(4), "/dev/ttyS3");
  setenv("DOSCOM1", "/dev/ttyUSB0", 1);
  EXPECT_EQ(com_device(1), "/dev/ttyUSB0");
  unsetenv("DOSCOM4");
  unsetenv("DOSCOM1");
}

}  // namespace
}  // namespace line
