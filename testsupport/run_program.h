// Runs a program as a child process for whole-program tests and captures
// what it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct RunOptions {
  std::vector<std::string> args;
  std::string input;  // the child's standard input
  std::string cwd;    // empty: the test's current directory
  // Set in the child after the environment it starts from.
  std::vector<std::pair<std::string, std::string>> env;
  // false: the child starts from an empty environment, not the test's.
  bool inherit_env = true;
};

struct Outcome {
  int code = -1;  // exit code; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

Outcome run_program(const std::string& program, const RunOptions& options);

}  // namespace test_support
