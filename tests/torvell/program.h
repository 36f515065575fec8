// Runs build/bin/torvell as a child process on a pseudo-terminal that the
// test holds, so that the test plays the caller at the other end of the
// line and the operator at the keyboard (the child's standard input).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class Program {
 public:
  // Opens the pseudo-terminal; the child gets its slave as DOSCOM<com>.
  explicit Program(int com = 1);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts torvell in cwd with the arguments and these extra environment
  // settings ("NAME=value"; "NAME=" alone removes NAME).
  void start(const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env = {});

  // The caller's side of the line.
  void send_line(const std::string& bytes);
  // Hangs up: the test's side of the line is closed.
  void hang_up();
  // Before start(): the program gets its line as an inherited descriptor
  // ("fd:N"), a connection that the caller has already closed. (A
  // pseudo-terminal whose other side is gone is no terminal any more.)
  void hand_over_closed_connection();
  // Before start(): the program gets its line as an inherited descriptor
  // ("fd:N" followed by options, such as ",telnet"), one end of a
  // connection; the test keeps the other end (returned).
  int hand_over_connection(const std::string& options = "");
  // The operator's keyboard.
  void type(const std::string& keys);

  // Waits until pred holds or the deadline passes; false on time-out.
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 20000);
  bool wait_line_contains(const std::string& text, int timeout_ms = 20000);
  // Waits for the program to end and returns its exit code (-1 when it did
  // not end in time; it is then killed).
  int wait_exit(int timeout_ms = 20000);

  const std::string& line_received() const { return line_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  const std::string& slave_path() const { return slave_path_; }

 private:
  void pump(int timeout_ms);

  int com_;
  int master_ = -1;
  int handed_over_ = -1;
  std::string handed_over_options_;
  std::string slave_path_;
  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string line_, out_, err_;
};
