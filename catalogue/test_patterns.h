// The DOS pattern cases (tools/pattern_cases.txt) that the tool's matcher
// and the catalogue page's matcher are both held to.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace catalogue_test {

struct PatternCase {
  std::string pattern, name;
  bool match;
};

// The cases of the file; an empty list when it cannot be read or a line is
// not a case (the tests then fail on the empty list).
inline std::vector<PatternCase> read_pattern_cases(const std::string& path) {
  std::vector<PatternCase> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    std::string answer = b == std::string::npos ? "" : line.substr(b + 1);
    if (answer != "yes" && answer != "no") return {};
    cases.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), answer == "yes"});
  }
  return cases;
}

}  // namespace catalogue_test
