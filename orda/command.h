// The orda tool's command line: a table of commands, each with its usage,
// its own options and its handler, and one driver that parses the line
// (glibc getopt_long: options anywhere, --opt=value and --opt value), prints
// the usage texts and hands each handler its arguments and its store.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "orda/options.h"
#include "orda/store_path.h"

namespace orda_tool {

// Exit codes. 1 and 2 mean different things to different commands; the
// names say which.
enum ExitCode : int {
  kExitOk = 0,
  kExitDeleted = 1,    // get: the record is there, marked deleted
  kExitProtected = 1,  // delete: the record is protected against deletion
  kExitProblems = 1,   // check: the store has problems (listed)
  kExitNotFound = 2,   // no record with the key, no file with the name or pattern
  kExitDuplicate = 2,  // add refused: a live record has the key
  kExitFailure = 3,    // the work could not be done (files, store, input)
  kExitUnfinished = 4, // catalog: the last run did not finish; its last complete catalogue is shown
  kExitUsage = 64,     // the command line is wrong; nothing was touched
};

struct OptionSpec {
  const char* name;   // long name, without "--"
  const char* value;  // what its value is called in the usage ("N"), nullptr for a flag
  const char* help;
  char short_name = 0;  // its one-letter form ('o' for -o), 0 for none
  bool repeatable = false;  // may be given more than once (see Invocation::values)
};

// What a command's first argument is, so that the driver can check it.
enum class Operand { kNone, kStore, kDirectory };

class Invocation;

struct Command {
  const char* name;
  const char* synopsis;  // what follows the name in the usage line
  const char* summary;   // what it does, one line
  const char* exits;     // its exit codes
  Operand operand;
  size_t min_args, max_args;  // positional arguments after the name
  std::vector<OptionSpec> options;
  int (*run)(Invocation& call);
  const char* details = nullptr;  // more for its own help, or nullptr
};

// Every command, in the order --help lists them (commands.cc).
const std::vector<Command>& command_table();
// The options every command takes.
const std::vector<OptionSpec>& global_options();

class Session;

// What a caller other than main may change about a run, for tests to
// compare the tool's ways of working.
struct RunSwitches {
  // Whether batch holds an unshared store's writes in memory for each group
  // of lines (the tool's way); false runs every line straight on the files,
  // as on a shared store.
  bool batch_holds_writes = true;
};

// One run of a command: its arguments, options and streams, and the store it
// works on.
class Invocation {
 public:
  Invocation(const Options& options, const Command& command, std::vector<std::string> args,
             std::vector<std::pair<std::string, std::string>> values, std::vector<std::string> flags,
             std::istream& in, std::ostream& out, std::ostream& err, const RunSwitches& switches);
  ~Invocation();

  const Options& options;
  const RunSwitches& switches;
  const Command& command;
  const std::vector<std::string> args;  // positional, after the command's name
  std::istream& in;
  std::ostream& out;
  std::ostream& err;

  // The value of one of the command's options, or nullptr when not given.
  const std::string* value(const char* name) const;
  // Every value of a repeatable option, in the order given.
  std::vector<std::string> values(const char* name) const;
  bool flag(const char* name) const;

  // "orda: message" and the command's usage on err; kExitUsage.
  int usage_error(const std::string& message);
  // "orda: message" on err; kExitFailure.
  int failure(const std::string& message);

  // STORE (args[0]) as the library takes it; the driver has checked it.
  const StorePath& store() const { return store_; }
  // DIR (args[0]) as a DOS directory ending in a backslash.
  const std::string& directory() const { return directory_; }
  // Opens STORE through the library: the open session, or nullptr after a
  // message naming the file and the reason.
  Session* open_store();

 private:
  friend int run_orda(int, char**, std::istream&, std::ostream&, std::ostream&, const RunSwitches&);
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> flags_;
  StorePath store_;
  std::string directory_;
  std::unique_ptr<Session> session_;
};

// The parsed command line, before anything is run.
struct CommandLine {
  Options options;
  bool help = false;
  bool version = false;
  const Command* command = nullptr;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> values;  // the command's options with a value
  std::vector<std::string> flags;                           // the command's flags
};

// Parses argv (which getopt_long permutes) into a fresh CommandLine. False,
// with a message, on a usage error; out->command then names the command
// when one was known.
bool parse_command_line(int argc, char** argv, CommandLine* out, std::string* error);

// The whole usage (orda --help) and one command's.
void print_usage(std::ostream& out);
void print_command_usage(const Command& command, std::ostream& out);
const Command* find_command(const std::string& name);

// The tool: parses the line, runs the command; returns the exit code.
int run_orda(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err,
             const RunSwitches& switches = RunSwitches{});

}  // namespace orda_tool
