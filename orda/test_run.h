// Runs the tool in the test's own process, with a command line given as
// words and standard input as a string.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "orda/command.h"

namespace orda_tool {

// A writable argv for the words, with "orda" in front, as main receives it.
class TestArgv {
 public:
  explicit TestArgv(const std::vector<std::string>& words) {
    storage_.emplace_back(kProgram, kProgram + sizeof kProgram);
    for (const std::string& w : words) storage_.emplace_back(w.c_str(), w.c_str() + w.size() + 1);
    for (auto& s : storage_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return argv_.data(); }

 private:
  static constexpr char kProgram[] = "orda";
  std::vector<std::vector<char>> storage_;
  std::vector<char*> argv_;
};

struct InProcessRun {
  int code;
  std::string out, err;
};

inline InProcessRun orda_in_process(const std::vector<std::string>& words,
                                    const std::string& input = "",
                                    const RunSwitches& switches = RunSwitches{}) {
  TestArgv args(words);
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = run_orda(args.argc(), args.argv(), in, out, err, switches);
  return InProcessRun{code, out.str(), err.str()};
}

}  // namespace orda_tool
