// What the browser tests of the catalogue pages need around the browser:
// whether headless Chromium can run here, and local servers (chromedriver,
// a web server) that a test starts and stops by their process id.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"

namespace orda_tool_test {

inline const char kChromium[] = "/usr/bin/chromium";
inline const char kDriver[] = "/usr/bin/chromedriver";
inline const char kPython[] = "/usr/bin/python3";

// A probe's answers, one vector of lines per command.
using Answers = std::vector<std::vector<std::string>>;

// Runs a probe script (its path and arguments first in `args`) in a fresh
// Chromium on the commands (tab-separated fields, one command a line); the
// probe ends each command's answer with a line ".".
inline Answers run_probe(const std::vector<std::string>& args, const std::string& commands) {
  test_support::Outcome o = test_support::run_program(kPython, {args, commands, "", {}});
  EXPECT_EQ(o.code, 0) << o.err;
  Answers answers(1);
  std::istringstream in(o.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line == ".") answers.emplace_back();
    else answers.back().push_back(line);
  }
  answers.pop_back();
  return answers;
}

// Why the browser cannot run here; "" when it can.
inline std::string missing_browser() {
  const struct {
    const char* program;
    const char* package;
  } needed[] = {{kChromium, "chromium"}, {kDriver, "chromium-driver"}, {kPython, "python3"}};
  for (const auto& n : needed)
    if (::access(n.program, X_OK) != 0) return std::string(n.program) + " is missing (Debian package " + n.package + ")";
  test_support::Outcome o = test_support::run_program(kPython, {{"-c", "import selenium"}, "", "", {}});
  if (o.code != 0) return std::string(kPython) + " cannot import selenium (Debian package python3-selenium): " + o.err;
  return "";
}

inline int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

inline bool port_open(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool open = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return open;
}

// A program listening on a free loopback port, started by the test and
// stopped by its process id when the object goes.
class LocalServer {
 public:
  // Starts `program` with `args`, where "{port}" stands for the port, its
  // output in `log`; url() is empty when it did not come up (why() says
  // why).
  LocalServer(const std::string& program, std::vector<std::string> args, const std::string& log) {
    port_ = free_port();
    if (port_ < 0) {
      why_ = "no free local port";
      return;
    }
    std::vector<std::string> argv = {program};
    for (std::string& a : args) {
      size_t at = a.find("{port}");
      if (at != std::string::npos) a.replace(at, 6, std::to_string(port_));
      argv.push_back(a);
    }
    std::vector<char*> c_argv;
    for (std::string& a : argv) c_argv.push_back(&a[0]);
    c_argv.push_back(nullptr);
    fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::execv(program.c_str(), c_argv.data());
      ::_exit(127);
    }
    // Up to 20 s for it to listen.
    for (int waited = 0; waited < 20000; waited += 50) {
      if (port_open(port_)) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = program + " ended at start: " + test_support::read_file(log);
        return;
      }
      clk::delay_ms(50);
    }
    why_ = program + " did not listen on port " + std::to_string(port_) + " within 20 s";
  }
  ~LocalServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::string url() const { return why_.empty() ? "http://127.0.0.1:" + std::to_string(port_) : ""; }
  const std::string& why() const { return why_; }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
  std::string why_;
};

}  // namespace orda_tool_test
