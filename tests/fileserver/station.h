// The test's side of an SMB station (station.py under /usr/bin/python3,
// Debian's Python, where the python3-impacket package puts its modules).
#pragma once

#include <memory>
#include <string>

#include "testsupport/child_process.h"

namespace fileserver_test {

class Station {
 public:
  Station();

  // Sends one command and returns its reply ("ok ...", "err REASON");
  // "err station gone" once the station has ended.
  std::string call(const std::string& command);
  // The same in two steps, for stations working side by side.
  bool send(const std::string& command);
  std::string reply();

  test_support::Child& child() { return *child_; }
  // What the station printed on standard error: why it ended.
  std::string err() const { return child_->err(); }

 private:
  std::unique_ptr<test_support::Child> child_;
};

}  // namespace fileserver_test
