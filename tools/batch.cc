// batch: one command a line on one open store, one status line each.
#include <sstream>

#include "platform/hex.h"
#include "tools/commands.h"
#include "tools/session.h"

namespace orda_tool {

namespace {

// Runs one line; false, with a message, when it is not a command.
bool run_line(Session& s, const std::string& line, std::ostream& out, std::string* error) {
  std::istringstream words(line);
  std::string verb, key;
  words >> verb;
  if (verb == "reorg") {
    std::string extra;
    if (words >> extra) {
      *error = "reorg takes no argument";
      return false;
    }
    out << ORDA(ORDA_OP_REORG, s.fcb()) << '\n';
    return true;
  }
  if (!(words >> key)) {
    *error = verb + " needs a key";
    return false;
  }
  std::string rest;
  std::getline(words, rest);
  if (verb == "add" || verb == "add3") {
    if (!prepare_add(s, key, rest, nullptr, error)) return false;
    out << ORDA(verb == "add" ? ORDA_OP_ADD : ORDA_OP_ADD_SCAN, s.fcb()) << '\n';
    return true;
  }
  int16_t op;
  if (verb == "get") {
    op = ORDA_OP_READ;
  } else if (verb == "delete") {
    op = ORDA_OP_DELETE;
  } else if (verb == "undelete") {
    op = ORDA_OP_UNDELETE;
  } else {
    *error = "unknown command " + verb;
    return false;
  }
  if (rest.find_first_not_of(" \t") != std::string::npos) {
    *error = verb + " takes one key";
    return false;
  }
  if (!s.set_key(key)) {
    *error = "key longer than 79 characters";
    return false;
  }
  int16_t status = ORDA(op, s.fcb());
  out << status;
  if (op == ORDA_OP_READ && status >= 0) out << ' ' << to_hex(s.record_buffer(), static_cast<size_t>(s.rec_len()));
  out << '\n';
  return true;
}

}  // namespace

int cmd_batch(Invocation& call) {
  Session* s = call.open_store();
  if (s == nullptr) return kExitFailure;
  std::string line, error;
  for (unsigned number = 1; std::getline(call.in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!run_line(*s, line, call.out, &error)) {
      call.out.flush();
      return call.failure("line " + std::to_string(number) + ": " + error);
    }
    // A reader that went away (or a full disk) ends the run.
    if (!call.out) return kExitFailure;
  }
  return kExitOk;
}

}  // namespace orda_tool
