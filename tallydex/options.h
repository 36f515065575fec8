// The command line, the banner and the choice of the initial index size.
#pragma once

#include <cstdint>
#include <vector>

namespace tallydex {

struct RUN_OPTIONS {
  bool cd_mode = false;        // "/CD": carry CD-ROM records over
  uint16_t size_arg = 1051;    // expected number of files
  bool help = false;           // "/?", "-?", "-h", "--help": usage only
  bool version = false;        // "--version": the version only
  bool accept_shrink = false;  // "--accept-shrink": a catalogue below half the last one's is meant
  bool check = false;          // "--check", "--dry-run": read what a run would, write nothing
  std::vector<const char*> ignored;  // arguments starting with '-' that mean nothing here
};

// Writes TALLYDEX's index sizes into the store's PRIME table.
void SET_PRIME_TABLE();
// Scans the arguments: "/CD" in any case, and a size argument (leading
// digits, modulo 65536, the last one counts), and the requests for the
// usage or the version, "--accept-shrink" and "--check" (or "--dry-run").
// Anything else is ignored; those that look like options are listed in
// `ignored`.
RUN_OPTIONS SCAN_ARGS(int argc, const char* const* argv);
void PRINT_BANNER();
// What the program does and how it is run, for "--help" and its kin.
void PRINT_USAGE();
void PRINT_VERSION();
// The slot count each new database starts with, for size argument n.
uint16_t CHOOSE_BEGIN_PRIME(uint16_t n);

}  // namespace tallydex
