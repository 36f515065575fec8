// The orda tool's commands. Each returns the process's exit code; output goes
// to out, messages to err.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "tools/options.h"

namespace orda_tool {

// Exit codes shared by the commands.
enum ExitCode { kExitOk = 0, kExitOne = 1, kExitTwo = 2, kExitError = 3 };

int cmd_create(const Options& o, std::ostream& out, std::ostream& err);
int cmd_add(const Options& o, std::istream& in, std::ostream& out, std::ostream& err);
int cmd_get(const Options& o, std::ostream& out, std::ostream& err);
int cmd_delete(const Options& o, std::ostream& out, std::ostream& err);
int cmd_undelete(const Options& o, std::ostream& out, std::ostream& err);
int cmd_reorg(const Options& o, std::ostream& out, std::ostream& err);
int cmd_dump(const Options& o, std::ostream& out, std::ostream& err);
int cmd_check(const Options& o, std::ostream& out, std::ostream& err);
int cmd_batch(const Options& o, std::istream& in, std::ostream& out, std::ostream& err);
int cmd_catalog(const Options& o, std::ostream& out, std::ostream& err);

class Session;
// Puts the key and the record (hex) into the control block for an add;
// id, when given, becomes KEY_ID (a number-key record's own key otherwise).
// False, with a message, when the input does not fit.
bool prepare_add(Session& s, const std::string& key, const std::string& hex, const uint32_t* id,
                 std::string* error);

// Runs the command named in o.
int run_command(const Options& o, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace orda_tool
