/*
 * Runs a child process with its standard input and output on pipes and its standard error in a
 * temporary file. Output goes through fill() into one buffer that read_line() and read_rest() both
 * take from, so text read ahead by one is still there for the other. running(), wait() and kill()
 * share the reaped flag and the saved status. If the constructor fails, the pid stays at -1 and
 * they return at once.
 */
#include "testsupport/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "testsupport/host_files.h"

namespace test_support {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  char err_template[] = "/tmp/fileserver-child-XXXXXX";
  int err = ::mkstemp(err_template);
  if (err < 0) return;
  err_path_ = err_template;
  int to_child[2], from_child[2];
  // Close-on-exec keeps the child from holding the write end of its own input, which would hide
  // the end of file from it. The copies dup2 makes on 0 and 1 stay open.
  if (::pipe2(to_child, O_CLOEXEC) != 0) {
    ::close(err);
    return;
  }
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    ::close(err);
    return;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // It ends with the test, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, its death signal would never come, so a changed
    // parent id ends the child here.
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(to_child[0], 0) < 0 || ::dup2(from_child[1], 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    for (const auto& kv : env) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  ::close(err);
  in_ = to_child[1];
  out_ = from_child[0];
  // A child that has gone must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  if (pid_ < 0) {
    ::close(in_);
    ::close(out_);
    in_ = out_ = -1;
  }
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) kill();
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  if (!err_path_.empty()) ::unlink(err_path_.c_str());
}

bool Child::send(const std::string& text) {
  size_t done = 0;
  while (in_ >= 0 && done < text.size()) {
    ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return in_ >= 0;
}

void Child::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool Child::fill() {
  if (at_end_ || out_ < 0) return false;
  char block[65536];
  for (;;) {
    ssize_t n = ::read(out_, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      at_end_ = true;
      return false;
    }
    buffer_.append(block, size_t(n));
    return true;
  }
}

bool Child::line_ready() const { return buffer_.find('\n') != std::string::npos; }

bool Child::read_line(std::string* line) {
  while (!line_ready()) {
    if (!fill()) {
      // A last line without a newline still counts: "a\nb" gives "a", then "b", then false.
      if (buffer_.empty()) return false;
      *line = buffer_;
      buffer_.clear();
      return true;
    }
  }
  const size_t end = buffer_.find('\n');
  line->assign(buffer_, 0, end);
  buffer_.erase(0, end + 1);
  return true;
}

std::string Child::read_rest() {
  while (fill()) {
  }
  std::string rest;
  rest.swap(buffer_);
  return rest;
}

std::string Child::err() const {
  try {
    return test_support::read_file(err_path_);
  } catch (...) {
    return "";
  }
}

bool Child::running() {
  if (pid_ <= 0 || reaped_) return false;
  pid_t r = ::waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) reaped_ = true;
  return r == 0;
}

int Child::wait() {
  if (pid_ <= 0) return -1;
  // When running() has already reaped the child, the loop is skipped and the saved status gives
  // the result.
  while (!reaped_) {
    pid_t r = ::waitpid(pid_, &status_, 0);
    if (r == pid_) reaped_ = true;
    if (r < 0 && errno != EINTR) return -1;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void Child::kill() {
  // A reaped id may already belong to another process, so it is not signalled.
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
  wait();
}

}  // namespace test_support
