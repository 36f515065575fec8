// A program running beside the test, talked to a line at a time through
// pipes (an orda process fed one command after another, a helper that
// takes commands), and ended by its process id however the test ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

class Child {
 public:
  // Starts argv[0] (a path) with argv; env entries are set on top of the
  // test's environment. running() tells whether it started.
  Child(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The descriptor its standard output is read from, for poll().
  int out_fd() const { return out_; }

  // Writes text to its standard input; false when it is gone.
  bool send(const std::string& text);
  // Closes its standard input: the end of what it is given.
  void close_input();
  // The next line it printed, without the newline; false at the end of its
  // output.
  bool read_line(std::string* line);
  // A complete line is buffered already: read_line will not wait.
  bool line_ready() const;
  // Reads what is there now into the buffer; false at the end of its output.
  bool fill();
  // Everything it prints until it ends.
  std::string read_rest();
  // What it wrote to standard error (read once it ended).
  std::string err() const;

  // Whether it is still running (reaps it when not).
  bool running();
  // Waits for its end: its exit code, or -1 when a signal ended it.
  int wait();
  // Ends it with SIGKILL, by its process id, and reaps it.
  void kill();

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string err_path_;
  std::string buffer_;
  bool at_end_ = false;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace test_support
