// Host lines: a serial device, a pseudo-terminal, an inherited socket or
// terminal descriptor, or a TCP caller answered on a port, each optionally
// speaking telnet. The host is asked at most once a millisecond; in
// between, the line answers from what it last saw, so a driver that polls
// in a tight loop costs no system calls.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/line.h"
#include "platform/pc/line_rate.h"
#include "platform/pc/line_tcp.h"
#include "platform/pc/line_telnet.h"
#include "platform/pc/line_termios.h"

namespace line {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(1);
// Bytes the line buffers for a host that is slow to take them before it
// holds the UART's transmitter back.
constexpr size_t kOutputLimit = 256;

enum class Kind {
  kSerial,  // modem lines through TIOCMGET
  kPty,     // carrier while the other side holds the pseudo-terminal open
  kSocket,  // carrier while the connection is open
};

class FdLine : public Line {
 public:
  // `nonblocking`: the descriptor is our own and set O_NONBLOCK; an inherited
  // one is left as it is and only read or written when poll() allows.
  FdLine(int fd, Kind kind, bool nonblocking)
      : fd_(fd), kind_(kind), nonblocking_(nonblocking) {
    poll_host(true);
  }
  ~FdLine() override { ::close(fd_); }

  void configure(uint32_t rate, uint8_t lcr) override;
  void send(uint8_t byte) override;
  int receive() override;
  bool carrier() override { return modem_inputs() & 0x80; }
  void set_dtr_rts(bool dtr, bool rts) override;
  uint8_t modem_inputs() override;
  bool ready_to_send() override;

 private:
  void poll_host(bool now = false);
  void read_host();
  void flush();
  void lost();

  int fd_;
  Kind kind_;
  bool nonblocking_;
  std::vector<uint8_t> in_;
  size_t in_pos_ = 0;
  std::vector<uint8_t> out_;
  bool connected_ = true;
  bool input_ended_ = false;
  uint8_t modem_ = 0x30 | 0x80;
  Clock::time_point last_poll_;
};

void FdLine::lost() {
  if (kind_ != Kind::kSerial) connected_ = false;
}

void FdLine::poll_host(bool now) {
  Clock::time_point t = Clock::now();
  if (!now && t - last_poll_ < kPollInterval) return;
  last_poll_ = t;

  struct pollfd p = {fd_, short(POLLIN | POLLRDHUP), 0};
  if (!out_.empty()) p.events |= POLLOUT;
  if (::poll(&p, 1, 0) > 0) {
    if ((p.revents & (POLLHUP | POLLRDHUP | POLLERR))) lost();
    if ((p.revents & POLLIN) && in_pos_ == in_.size()) read_host();
    if ((p.revents & POLLOUT) && !out_.empty()) flush();
  }
  if (kind_ == Kind::kSerial) {
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) == 0)
      modem_ = (bits & TIOCM_CTS ? 0x10 : 0) | (bits & TIOCM_DSR ? 0x20 : 0) |
               (bits & TIOCM_RI ? 0x40 : 0) | (bits & TIOCM_CD ? 0x80 : 0);
  } else {
    modem_ = 0x30 | (connected_ ? 0x80 : 0);
  }
}

void FdLine::read_host() {
  if (input_ended_) return;
  uint8_t buffer[4096];
  ssize_t n;
  do {
    n = kind_ == Kind::kSocket
            ? ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)
            : ::read(fd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    in_.assign(buffer, buffer + n);
    in_pos_ = 0;
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    // End of input (or a hung-up pseudo-terminal's EIO): the other side
    // has gone.
    if (kind_ != Kind::kSerial) input_ended_ = true;
    lost();
  }
}

void FdLine::flush() {
  while (!out_.empty()) {
    if (!nonblocking_ && kind_ != Kind::kSocket) {
      // An inherited blocking descriptor: one byte at a time, each after
      // poll() has said there is room.
      struct pollfd p = {fd_, POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) return;
    }
    size_t count = nonblocking_ || kind_ == Kind::kSocket ? out_.size() : 1;
    ssize_t n = kind_ == Kind::kSocket
                    ? ::send(fd_, out_.data(), count, MSG_DONTWAIT | MSG_NOSIGNAL)
                    : ::write(fd_, out_.data(), count);
    if (n > 0) {
      out_.erase(out_.begin(), out_.begin() + n);
      continue;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The other side is gone: what was waiting can no longer be sent.
    out_.clear();
    lost();
    return;
  }
}

void FdLine::send(uint8_t byte) {
  out_.push_back(byte);
  flush();
}

int FdLine::receive() {
  if (in_pos_ == in_.size()) poll_host();
  if (in_pos_ == in_.size()) return -1;
  return in_[in_pos_++];
}

uint8_t FdLine::modem_inputs() {
  poll_host();
  return modem_;
}

bool FdLine::ready_to_send() {
  if (out_.size() >= kOutputLimit) poll_host();
  return out_.size() < kOutputLimit;
}

void FdLine::configure(uint32_t rate, uint8_t lcr) {
  if (kind_ == Kind::kSocket) return;
  struct termios t;
  if (tcgetattr(fd_, &t) != 0) return;
  set_frame(t, lcr);
  speed_t speed;
  bool standard = standard_speed(rate, &speed);
  if (standard) cfsetspeed(&t, speed);
  tcsetattr(fd_, TCSANOW, &t);
  if (rate != 0 && !standard) set_terminal_rate(fd_, rate);
}

void FdLine::set_dtr_rts(bool dtr, bool rts) {
  if (kind_ != Kind::kSerial) return;
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
  if (on) ioctl(fd_, TIOCMBIS, &on);
  if (off) ioctl(fd_, TIOCMBIC, &off);
}

// Raw: 8 data bits, no echo, no translation, no signals; a local line, so
// that neither opening nor reading waits for carrier, and no hang-up when
// the device is closed: the modem keeps the caller after the program ends.
bool make_raw(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~HUPCL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

Kind terminal_kind(int fd) {
  int bits;
  return ioctl(fd, TIOCMGET, &bits) == 0 ? Kind::kSerial : Kind::kPty;
}

std::unique_ptr<Line> open_inherited(const std::string& what,
                                     const std::string& number,
                                     std::string* error) {
  char* end = nullptr;
  errno = 0;
  long n = number.empty() ? -1 : std::strtol(number.c_str(), &end, 10);
  if (n < 0 || n > 65535 || errno || *end) {
    *error = what + ": \"" + number + "\" is not a descriptor number";
    return nullptr;
  }
  int fd = int(n);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = what + ": descriptor " + number + " is not open";
    return nullptr;
  }
  bool socket = S_ISSOCK(st.st_mode);
  if (!socket && !isatty(fd)) {
    *error = what + ": descriptor " + number + " is neither a socket nor a terminal";
    return nullptr;
  }
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) {
    *error = what + ": " + std::strerror(errno);
    return nullptr;
  }
  if (socket) return std::make_unique<FdLine>(own, Kind::kSocket, false);
  make_raw(own);
  return std::make_unique<FdLine>(own, terminal_kind(own), false);
}

std::unique_ptr<Line> open_device(const std::string& what, const std::string& device,
                                  std::string* error) {
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + what + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    ::close(fd);
    *error = "cannot use " + what + ": not a terminal device";
    return nullptr;
  }
  if (!make_raw(fd)) {
    *error = "cannot set up " + what + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FdLine>(fd, terminal_kind(fd), true);
}

// Listens, says where on standard error, and waits for the caller like a
// modem that answers: the carrier is the connection.
std::unique_ptr<Line> open_tcp(const std::string& what, const std::string& spec,
                               std::string* error) {
  std::string where, reason;
  int listener = tcp_listen(spec, &where, &reason);
  if (listener < 0) {
    *error = what + ": " + reason;
    return nullptr;
  }
  std::fprintf(stderr, "%s: waiting for a caller on %s\n", what.c_str(), where.c_str());
  std::fflush(stderr);
  int fd = tcp_answer(listener, &reason);
  if (fd < 0) {
    *error = what + ": " + reason;
    return nullptr;
  }
  return std::make_unique<FdLine>(fd, Kind::kSocket, true);
}

}  // namespace

std::string com_device(int com) {
  std::string variable = "DOSCOM" + std::to_string(com);
  const char* set = std::getenv(variable.c_str());
  return set && *set ? set : "/dev/ttyS" + std::to_string(com - 1);
}

std::unique_ptr<Line> open_com(int com, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  if (com < 1 || com > 4) {
    *error = "COM" + std::to_string(com) + ": there is no such port";
    return nullptr;
  }
  std::string device = com_device(com);
  std::string what = "COM" + std::to_string(com) + " (" + device + ")";
  const std::string kTelnet = ",telnet";
  bool telnet = device.size() > kTelnet.size() &&
                device.compare(device.size() - kTelnet.size(), kTelnet.size(), kTelnet) == 0;
  if (telnet) device.resize(device.size() - kTelnet.size());

  std::unique_ptr<Line> opened;
  bool answered = false;
  if (device.compare(0, 3, "fd:") == 0) {
    opened = open_inherited(what, device.substr(3), error);
  } else if (device.compare(0, 4, "tcp:") == 0) {
    opened = open_tcp(what, device.substr(4), error);
    answered = true;
  } else {
    opened = open_device(what, device, error);
  }
  // A connection we answered ourselves is set up by us; one handed over
  // was set up by the host that hands it.
  if (opened && telnet) opened = telnet_line(std::move(opened), answered);
  return opened;
}

}  // namespace line
