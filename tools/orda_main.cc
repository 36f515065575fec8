// orda: the command-line tool for record stores.
#include <iostream>

#include "store/orda.h"
#include "tools/commands.h"
#include "tools/options.h"

int main(int argc, char** argv) {
  orda_tool::Options options;
  std::string error;
  // A usage error ends the run before any command starts, with the message and usage text on the
  // error stream.
  if (!orda_tool::parse_options(argc, argv, &options, &error)) {
    std::cerr << "orda: " << error << '\n' << orda_tool::usage_text();
    return orda_tool::kExitError;
  }
  // The table is set without a control block, so it must be in place before the command works on a
  // store.
  if (options.has_primes) ORDA_SET_PRIMES(options.primes.data());
  int code = orda_tool::run_command(options, std::cin, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
