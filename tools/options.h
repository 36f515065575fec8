// The command line of the orda tool:
//   orda [--reclen N] [--key-offset N] [--key-type 0|1] [--lan]
//        [--primes P1,...,P7] COMMAND STORE [ARGS]
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/store_image.h"

namespace orda_tool {

struct Options {
  RecordLayout layout;
  bool lan = false;
  bool has_primes = false;
  std::array<uint16_t, 7> primes{};
  std::string command;
  std::vector<std::string> args;  // what follows COMMAND
};

// Parses the global options and the command. False, with a message, on a
// usage error.
bool parse_options(int argc, const char* const* argv, Options* out, std::string* error);

// A command's own arguments: positional ones in order, and the values of the
// options named in `with_value` / flags in `flags` (without their "--").
struct CommandArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  const std::string* value(const std::string& name) const;
  bool flag(const std::string& name) const;
};
bool parse_command_args(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
                        const std::vector<std::string>& flags, CommandArgs* out, std::string* error);

// Unsigned decimal within [lo, hi].
bool parse_number(const std::string& text, uint32_t lo, uint32_t hi, uint32_t* out);
bool is_prime(uint32_t n);

const char* usage_text();

}  // namespace orda_tool
