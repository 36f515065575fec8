// Runs a program as a child process for whole-program tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orda_tool_test {

struct Outcome {
  int code = -1;  // exit code; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs program with args in directory cwd, standard input from `input`, the
// extra environment variables `env` set.
Outcome run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                    const std::string& cwd, const std::vector<std::pair<std::string, std::string>>& env = {});

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

}  // namespace orda_tool_test
