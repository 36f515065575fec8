/*
 * Passes one-line commands to a Python child process and reads its answers line by line; nothing
 * matches a reply to its command but their order.
 */
#include "tests/fileserver/station.h"

namespace fileserver_test {

Station::Station() : child_(std::make_unique<test_support::Child>(std::vector<std::string>{"/usr/bin/python3", STATION_PY})) {}

bool Station::send(const std::string& command) { return child_->send(command + "\n"); }

std::string Station::reply() {
  std::string line;
  return child_->read_line(&line) ? line : "err station gone";
}

// When the send fails, no reply is read; both failures give the same text.
std::string Station::call(const std::string& command) {
  if (!send(command)) return "err station gone";
  return reply();
}

}  // namespace fileserver_test
