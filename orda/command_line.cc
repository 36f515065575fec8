/*
 * Turns argv into one command run and an exit code. Parsing goes in two passes: getopt_long first
 * gathers the options wherever they stand, then, with the command known, each is sorted into
 * global options, flags or values, and the argument count is checked. run_orda answers help and
 * version itself; otherwise it sets the library's primes, builds an Invocation, resolves its store
 * or directory and calls the handler. The handler reads its options back through that Invocation,
 * which also owns the session opened by open_store.
 */
#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "store/orda.h"
#include "orda/command.h"
#include "orda/session.h"

using namespace orda;

#ifndef ORDA_VERSION
#define ORDA_VERSION "1.0.0"
#endif

namespace orda_tool {

namespace {

// getopt_long's codes for the long options start above every character.
constexpr int kLongOptionBase = 256;

// Compares addresses, not names, so spec must point into the vector global_options() returns; a
// copy of a global option would not be recognised.
bool is_global(const OptionSpec* spec) {
  for (const OptionSpec& g : global_options())
    if (&g == spec) return true;
  return false;
}

// By name: commands that share an option each describe it.
bool has_option(const Command& c, const OptionSpec* spec) {
  for (const OptionSpec& o : c.options)
    if (std::strcmp(o.name, spec->name) == 0) return true;
  return false;
}

std::string option_usage(const OptionSpec& o) {
  std::string text = std::string("--") + o.name;
  if (o.value != nullptr) text += std::string(" ") + o.value;
  return text;
}

// The width counts only the long text; a "-x, " prefix adds four characters, so width + 6 leaves
// at least two spaces. With a longest text of 10 the help starts 16 characters after the indent.
// An option must not get both prefixes, or the unsigned subtraction could wrap.
void print_option_list(const std::vector<OptionSpec>& options, std::ostream& out) {
  size_t width = 0;
  for (const OptionSpec& o : options) width = std::max(width, option_usage(o).size());
  for (const OptionSpec& o : options) {
    std::string left = option_usage(o);
    if (std::strcmp(o.name, "help") == 0) left = "-h, " + left;
    if (o.short_name != 0) left = std::string("-") + o.short_name + ", " + left;
    out << "  " << left << std::string(width + 6 - left.size(), ' ') << o.help << '\n';
  }
}

// print_usage continues this text with a line of its own, so it must end in a newline.
const char kShortUsage[] =
    "usage: orda [OPTION...] COMMAND ARGUMENT...\n"
    "       orda help [COMMAND]\n";

}  // namespace

// Options, command, switches and streams are held by reference and must outlive the object. The
// store and directory stay empty until run_orda fills them in.
Invocation::Invocation(const Options& options_in, const Command& command_in, std::vector<std::string> args_in,
                       std::vector<std::pair<std::string, std::string>> values,
                       std::vector<std::string> flags, std::istream& in_in, std::ostream& out_in,
                       std::ostream& err_in, const RunSwitches& switches_in)
    : options(options_in),
      switches(switches_in),
      command(command_in),
      args(std::move(args_in)),
      in(in_in),
      out(out_in),
      err(err_in),
      values_(std::move(values)),
      flags_(std::move(flags)) {}

// Defined here because the header only declares Session, and unique_ptr needs the complete type to
// delete it.
Invocation::~Invocation() = default;

// Points into values_, so it lives as long as the Invocation. A repeated option yields its first
// value; one given as an empty string yields a pointer to "", not nullptr.
const std::string* Invocation::value(const char* name) const {
  for (const auto& kv : values_)
    if (kv.first == name) return &kv.second;
  return nullptr;
}

std::vector<std::string> Invocation::values(const char* name) const {
  std::vector<std::string> out;
  for (const auto& kv : values_)
    if (kv.first == name) out.push_back(kv.second);
  return out;
}

bool Invocation::flag(const char* name) const {
  for (const auto& f : flags_)
    if (f == name) return true;
  return false;
}

int Invocation::usage_error(const std::string& message) {
  err << "orda: " << message << '\n';
  err << "usage: orda " << command.name << ' ' << command.synopsis << '\n';
  return kExitUsage;
}

int Invocation::failure(const std::string& message) {
  err << "orda: " << message << '\n';
  return kExitFailure;
}

// The Invocation keeps ownership. A second call replaces the session, so pointers from an earlier
// call are then dead.
Session* Invocation::open_store() {
  session_ = std::make_unique<Session>(options, store_);
  if (!session_->open(err)) {
    session_.reset();
    return nullptr;
  }
  return session_.get();
}

const Command* find_command(const std::string& name) {
  for (const Command& c : command_table())
    if (name == c.name) return &c;
  return nullptr;
}

bool parse_command_line(int argc, char** argv, CommandLine* out, std::string* error) {
  // Every option any command takes is known to getopt_long, so options may
  // stand anywhere; whether the command takes it is checked once it is known.
  std::vector<const OptionSpec*> known;
  // The first spec with a name stands for all commands sharing it, globals before the rest. Its
  // value, short letter and repeatable setting decide the parse, so commands sharing a name must
  // agree on these.
  auto learn = [&](const OptionSpec& spec) {
    for (const OptionSpec* k : known)
      if (std::strcmp(k->name, spec.name) == 0) return;
    known.push_back(&spec);
  };
  for (const OptionSpec& g : global_options()) learn(g);
  for (const Command& c : command_table())
    for (const OptionSpec& o : c.options) learn(o);
  std::vector<option> longopts;
  // An option's code is 256 plus its index in known, so known[2] gets 258; the order of known must
  // not change after this.
  for (size_t i = 0; i < known.size(); ++i)
    longopts.push_back(option{known[i]->name, known[i]->value != nullptr ? required_argument : no_argument, nullptr,
                              kLongOptionBase + static_cast<int>(i)});
  longopts.push_back(option{nullptr, 0, nullptr, 0});
  // -h, and the one-letter forms of the options that have one.
  std::string shortopts = ":h";
  for (const OptionSpec* k : known) {
    if (k->short_name == 0) continue;
    shortopts += k->short_name;
    if (k->value != nullptr) shortopts += ':';
  }

  // By name, so that an option repeated under its own name can be found.
  std::vector<std::pair<const OptionSpec*, const char*>> given;
  // Keeps getopt from printing to stderr itself; the messages go through *error instead.
  opterr = 0;
  optind = 0;  // glibc: start afresh, also after an earlier parse
  int c;
  while ((c = getopt_long(argc, argv, shortopts.c_str(), longopts.data(), nullptr)) != -1) {
    if (c == 'h') {
      out->help = true;
      continue;
    }
    // The leading ':' in shortopts makes a missing value arrive as ':' rather than '?'.
    if (c == ':') {
      *error = std::string(argv[optind - 1]) + " needs a value";
      return false;
    }
    // optopt tells the cases apart: the letter for an unknown short option, 0 for a long name
    // matching none or several, and the option's own code when a flag was written with =value.
    if (c == '?') {
      std::string arg = argv[optind - 1];
      if (optopt != 0 && arg.rfind("--", 0) != 0) {
        *error = std::string("unknown option -") + static_cast<char>(optopt);
      } else if (optopt >= kLongOptionBase) {
        *error = "--" + std::string(known[static_cast<size_t>(optopt - kLongOptionBase)]->name) + " takes no value";
      } else {
        *error = "unknown or ambiguous option " + arg;
      }
      return false;
    }
    // A short letter becomes the code of its long option: 'o' at index 7 turns into 263. The first
    // match wins, as the new code equals no letter.
    if (c < kLongOptionBase) {
      for (size_t i = 0; i < known.size(); ++i)
        if (known[i]->short_name == c) c = kLongOptionBase + static_cast<int>(i);
    }
    given.emplace_back(known[static_cast<size_t>(c - kLongOptionBase)], optarg);
  }

  for (const auto& g : given) {
    if (std::strcmp(g.first->name, "version") == 0) out->version = true;
    if (std::strcmp(g.first->name, "help") == 0) out->help = true;
  }
  // getopt_long has moved the non-options to the end of argv, the command's name first among them.
  if (optind < argc) {
    out->command = find_command(argv[optind]);
    if (out->command == nullptr) {
      *error = std::string("unknown command ") + argv[optind];
      return false;
    }
    for (int i = optind + 1; i < argc; ++i) out->args.push_back(argv[i]);
  }
  for (const auto& g : given) {
    const OptionSpec* spec = g.first;
    if (std::strcmp(spec->name, "help") == 0 || std::strcmp(spec->name, "version") == 0) continue;
    if (is_global(spec)) {
      if (!set_global_option(spec->name, g.second, &out->options, error)) return false;
      continue;
    }
    // known mixes the options of all commands, so one that parsed well may still belong to another
    // command.
    if (out->command == nullptr || !has_option(*out->command, spec)) {
      *error = std::string("--") + spec->name + " is not an option of " +
               (out->command != nullptr ? out->command->name : std::string("orda without a command"));
      return false;
    }
    if (spec->value == nullptr) {
      out->flags.push_back(spec->name);
      continue;
    }
    // Repeated flags do no harm, but a second value would be silently ignored by value(), so it is
    // refused unless the option is repeatable.
    for (const auto& kv : out->values) {
      if (kv.first == spec->name && !spec->repeatable) {
        *error = std::string("--") + spec->name + " given twice";
        return false;
      }
    }
    out->values.emplace_back(spec->name, g.second);
  }
  // Help and version need neither a command nor its arguments. An unknown command or a foreign
  // option has already failed above, even beside --help.
  if (out->help || out->version) return true;
  if (out->command == nullptr) {
    *error = "no command given";
    return false;
  }
  if (!check_layout(out->options.layout, error)) return false;
  const Command& cmd = *out->command;
  if (out->args.size() < cmd.min_args || out->args.size() > cmd.max_args) {
    *error = out->args.size() < cmd.min_args ? std::string(cmd.name) + " needs more arguments"
                                             : std::string(cmd.name) + " takes fewer arguments";
    return false;
  }
  return true;
}

void print_usage(std::ostream& out) {
  out << kShortUsage << "       orda --version\n\n";
  out << "Works on ORDA record stores: STORE.CTL holds the records, STORE.IDX their index.\n"
         "STORE is the store's path (a .CTL or .IDX ending is dropped): a host path, or a DOS\n"
         "path through the DOSDRIVE_<L> variables. The defaults are the layout of TALLYDEX's\n"
         "catalogue; check accepts the index sizes of the library's table and of TALLYDEX's.\n\n"
         "commands:\n";
  size_t width = 0;
  for (const Command& c : command_table()) width = std::max(width, std::strlen(c.name));
  for (const Command& c : command_table())
    out << "  " << c.name << std::string(width + 2 - std::strlen(c.name), ' ') << c.summary << '\n';
  out << "\noptions, anywhere on the line (--opt=value or --opt value):\n";
  print_option_list(global_options(), out);
  out << "\nexit status:\n"
         "  0   done; get: the record is live; check: the store is clean\n"
         "  1   get: the record is marked deleted; delete: the record is protected;\n"
         "      check: problems found (listed on standard output)\n"
         "  2   not found: no record with the key, no file with the name or pattern;\n"
         "      add: refused, a live record has the key\n"
         "  3   failure: a file could not be opened, read or written, the store refused\n"
         "      the operation, or the input was not usable\n"
         "  64  usage error: the command line is wrong; nothing was touched\n"
         "\n'orda help COMMAND' shows one command's arguments and options.\n";
}

// Adds the full stop after the summary and "; 64 usage error" after the exits, so the table's
// texts should carry neither.
void print_command_usage(const Command& c, std::ostream& out) {
  out << "usage: orda " << c.name << ' ' << c.synopsis << "\n\n" << c.summary << ".\n";
  if (c.details != nullptr) out << c.details << '\n';
  if (!c.options.empty()) {
    out << "\noptions:\n";
    print_option_list(c.options, out);
  }
  out << "\nexit status: " << c.exits << "; 64 usage error\n"
      << "The options of every command: orda --help.\n";
}

int run_orda(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err,
             const RunSwitches& switches) {
  CommandLine line;
  std::string error;
  if (!parse_command_line(argc, argv, &line, &error)) {
    err << "orda: " << error << '\n';
    // The command is set even when parsing failed after it was recognised, which allows its own
    // usage line here.
    if (line.command != nullptr)
      err << "usage: orda " << line.command->name << ' ' << line.command->synopsis << '\n';
    else
      err << kShortUsage << "Try 'orda --help' for more.\n";
    return kExitUsage;
  }
  if (line.help) {
    if (line.command != nullptr && std::strcmp(line.command->name, "help") != 0)
      print_command_usage(*line.command, out);
    else
      print_usage(out);
    return kExitOk;
  }
  if (line.version) {
    out << "orda " << ORDA_VERSION << '\n';
    return kExitOk;
  }
  // The primes are library-wide state: without the reset, a later run in the same process would
  // inherit those of an earlier one.
  if (line.options.has_primes) {
    set_primes(line.options.primes.data());
  } else {
    reset_primes();
  }
  // The library's own messages must not mix with output that callers parse.
  message_file = stderr;
  // line must outlive call, which refers to its options. The command cannot be null here: parsing
  // succeeded without help or version.
  Invocation call(line.options, *line.command, line.args, line.values, line.flags, in, out, err, switches);
  // Commands with a store or directory operand need min_args of at least 1, since args[0] is read
  // unchecked. A path that cannot be resolved is a usage error (64), an irregular file a failure
  // (3).
  if (line.command->operand == Operand::kStore) {
    if (!split_store_path(call.args[0], &call.store_, &error)) return call.usage_error(error);
    // Checked before any command reads, repairs or replaces the store.
    for (const char* ext : {".CTL", ".IDX"}) {
      std::string problem = irregular_file(call.store_.file(ext));
      if (!problem.empty()) return call.failure(problem);
    }
  } else if (line.command->operand == Operand::kDirectory) {
    if (!directory_path(call.args[0], &call.directory_, &error)) return call.usage_error(error);
  }
  return line.command->run(call);
}

}  // namespace orda_tool
