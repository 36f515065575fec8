/*
 * Runs the program under test as a child and plays the people it talks to, through a
 * pseudo-terminal or a socket for the line and pipes for the standard streams. There is no reader
 * thread: pump() moves what the child has written into line_, out_ and err_, and it runs while a
 * test waits or a line write would block. A connection has to be handed over before start(), which
 * passes it on. A descriptor of -1 means closed, and a pid_ of -1 means no child left to reap.
 */
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#ifndef TORVELL_BIN
#error "TORVELL_BIN must name the program under test"
#endif

namespace {

void close_fd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// Reads what is there; false at end of file or when the other side is gone.
bool drain(int fd, std::string* into) {
  // The descriptor must be non-blocking: the loop reads until EAGAIN, and on a blocking one it
  // would hang after the last byte.
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

void set_nonblock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

Program::Program(int com) : com_(com) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  // The child must not hold the caller's side open, or hanging up would
  // not take the carrier away.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  set_nonblock(master_);
  slave_path_ = ptsname(master_);
}

Program::~Program() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close_fd(&master_);
  close_fd(&handed_over_);
  close_fd(&in_);
  close_fd(&out_fd_);
  close_fd(&err_fd_);
}

void Program::start(const std::vector<std::string>& args, const std::string& cwd,
                    const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps these ends out of the program; the copies dup2() makes on 0, 1 and 2 do
  // not carry the flag. A leftover write end of its own input would keep it from seeing end of
  // file there.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  std::string com_var = "DOSCOM" + std::to_string(com_);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::string device = handed_over_ >= 0
                             ? "fd:" + std::to_string(handed_over_) + handed_over_options_
                             : slave_path_;
    setenv(com_var.c_str(), device.c_str(), 1);
    // Applied after the device variable, so a test's own DOSCOM setting replaces the
    // pseudo-terminal.
    for (const std::string& setting : env) {
      size_t eq = setting.find('=');
      std::string name = setting.substr(0, eq);
      std::string value = setting.substr(eq + 1);
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    std::string bin = TORVELL_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // With this copy closed the child alone holds its end, so the test's end reads end of file once
  // the child is gone.
  close_fd(&handed_over_);
  in_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  set_nonblock(out_fd_);
  set_nonblock(err_fd_);
}

// Writes may be partial. When the terminal is full the wait goes through pump(), which also takes
// in the child's echo; otherwise both sides could stand waiting for the other to read.
void Program::send_line(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("line write");
    } else {
      pump(10);
    }
  }
}

void Program::hang_up() { close_fd(&master_); }

void Program::hand_over_closed_connection() { ::close(hand_over_connection()); }

int Program::hand_over_connection(const std::string& options) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::runtime_error("socketpair");
  // The program's end is inherited across exec; the test's end is not.
  fcntl(ends[0], F_SETFD, 0);
  handed_over_ = ends[0];
  handed_over_options_ = options;
  return ends[1];
}

void Program::type(const std::string& keys) {
  if (::write(in_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("keyboard write");
}

void Program::pump(int timeout_ms) {
  int* sources[3] = {&master_, &out_fd_, &err_fd_};
  std::string* sinks[3] = {&line_, &out_, &err_};
  // A pseudo-terminal whose program side is not open reports a hang-up at
  // once; it is then left out of the wait, so that waiting never spins.
  bool skip_line = false;
  // The second round is for a first one that found a bare hang-up on the line and nothing else:
  // that poll() returned at once, so now the pipes alone are waited on for the timeout.
  for (int round = 0; round < 2; ++round) {
    pollfd fds[3];
    int index[3];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
      if (*sources[i] < 0 || (i == 0 && skip_line)) continue;
      fds[n] = pollfd{*sources[i], POLLIN, 0};
      index[n++] = i;
    }
    if (n == 0) return;
    if (poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return;
    bool got = false;
    for (int k = 0; k < n; ++k) {
      int i = index[k];
      if (i == 0 && !(fds[k].revents & POLLIN)) {
        if (fds[k].revents & POLLHUP) skip_line = true;
        continue;
      }
      if (fds[k].revents == 0) continue;
      got = true;
      // The caller's side stays open whatever the program does with its
      // side, as a caller stays on line.
      if (!drain(*sources[i], sinks[i]) && i != 0) close_fd(sources[i]);
    }
    if (got || !skip_line) return;
  }
}

bool Program::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Slices of at most 50 ms let a predicate on something pump() does not watch, such as the
    // child's exit, be tested again soon; with 30 ms left the slice is 30.
    pump(static_cast<int>(std::min<long long>(left.count(), 50)));
  }
  return true;
}

bool Program::wait_line_contains(const std::string& text, int timeout_ms) {
  return wait_until([&] { return line_.find(text) != std::string::npos; }, timeout_ms);
}

// The child must be reaped and both output pipes at end of file, so text written just before the
// exit is not lost. Death by a signal gives -1, the same as a time-out.
int Program::wait_exit(int timeout_ms) {
  int status = 0;
  bool ended = wait_until(
      [&] {
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        return pid_ < 0 && out_fd_ < 0 && err_fd_ < 0;
      },
      timeout_ms);
  if (!ended) {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return -1;
  }
  // The line's end is not part of the condition above, so its last bytes are fetched here.
  if (master_ >= 0) drain(master_, &line_);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
