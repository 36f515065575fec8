/*
 * Turns the command line into a RUN_OPTIONS, prints the banner, version and usage texts, and picks
 * the starting index size of a database. SET_PRIME_TABLE has to run before CHOOSE_BEGIN_PRIME,
 * which reads the store's shared PRIME table and would otherwise choose among whatever sizes it
 * held. SCAN_ARGS only records what was asked for; acting on it is left to the caller.
 */
#include "tallydex/options.h"

#include <cstdio>
#include <cstring>

#include "store/orda.h"
#include "tallydex/catalogue.h"

using namespace orda;

namespace tallydex {

void SET_PRIME_TABLE() { set_primes(kIndexSizes); }

namespace {

// Each test runs only if the one before it held, so an argument shorter than "/CD" is not read
// past its end.
bool is_cd(const char* arg) {
  return arg[0] == '/' && (arg[1] == 'C' || arg[1] == 'c') && (arg[2] == 'D' || arg[2] == 'd') &&
         arg[3] == '\0';
}

}  // namespace

RUN_OPTIONS SCAN_ARGS(int argc, const char* const* argv) {
  RUN_OPTIONS opts;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (is_cd(arg)) {
      opts.cd_mode = true;
    } else if (strcmp(arg, "/?") == 0 || strcmp(arg, "-?") == 0 || strcmp(arg, "-h") == 0 ||
               strcmp(arg, "--help") == 0) {
      opts.help = true;
    } else if (strcmp(arg, "--version") == 0) {
      opts.version = true;
    } else if (strcmp(arg, "--accept-shrink") == 0) {
      opts.accept_shrink = true;
    } else if (strcmp(arg, "--check") == 0 || strcmp(arg, "--dry-run") == 0) {
      // A sysop who asks for a dry run expects nothing written: the check is one.
      opts.check = true;
    } else if (arg[0] >= '0' && arg[0] <= '9') {
      // The uint16_t wraps at each step: for 80000, 8000 * 10 is 80000, which is kept as 80000 -
      // 65536 = 14464. Reading stops at the first character that is no digit, so "7000abc" gives
      // 7000.
      uint16_t n = 0;
      for (const char* p = arg; *p >= '0' && *p <= '9'; ++p)
        n = static_cast<uint16_t>(n * 10u + static_cast<unsigned>(*p - '0'));
      opts.size_arg = n;
    } else if (arg[0] == '-') {
      // Stores the pointer, not a copy, so argv must outlive the options. Other unknown arguments,
      // such as "/CDX" or "x9", are dropped without a trace.
      opts.ignored.push_back(arg);
    }
  }
  return opts;
}

void PRINT_BANNER() {
  printf("TALLYDEX 3.0");
  printf("\nFile catalogue builder for KV bulletin-board hosts");
  printf("\nCopyright (C) KV host utilities authors. All rights reserved.");
  printf("\n");
}

void PRINT_VERSION() { printf("TALLYDEX 3.0\n"); }

void PRINT_USAGE() {
  printf(
      "Usage: tallydex [/CD] [SIZE] [--accept-shrink] [--check]\n"
      "       tallydex --help | --version\n"
      "\n"
      "Rebuilds the file catalogue of a KV bulletin-board host: reads KV.CNF and\n"
      "KVDIR.BBS, reads every directory's listing (FILES.BBS), looks each listed\n"
      "file up, and writes the five databases FILES_0..FILES_4 in the LAN directory\n"
      "(LR= in KV.CNF). The previous catalogue is kept as OFILES_0..OFILES_4.\n"
      "\n"
      "  /CD      take the records of CD-ROM directories over from the previous\n"
      "           catalogue instead of reading the discs\n"
      "  SIZE     the number of files expected (default 1051); sets the first\n"
      "           index size of each database\n"
      "  --accept-shrink   accept a new catalogue with fewer than half the\n"
      "           records of the last one (otherwise that run fails and the\n"
      "           last one is put back)\n"
      "  --check  (or --dry-run) read everything the run would read and say what\n"
      "           it would do and what would go wrong; writes nothing. Exit status\n"
      "           0 when the run would succeed, 1 when it would fail\n"
      "  /?, -?, -h, --help   this text;  --version   the version\n"
      "\n"
      "Other arguments are ignored (those starting with - are named on standard\n"
      "error).\n"
      "\n"
      "Environment:\n"
      "  KVPATH       home directory (a DOS path such as D:\\KV) holding KV.CNF and\n"
      "               KVDIR.BBS; the current directory when not set\n"
      "  DOSDRIVE_D   the host directory that is drive D: (likewise for A..Z)\n"
      "\n"
      "Exit status: 0 done (or nothing to do), 1 the run could not be done; the\n"
      "last complete catalogue is then kept. Messages about what went wrong go to\n"
      "standard error.\n");
}

uint16_t CHOOSE_BEGIN_PRIME(uint16_t n) {
  // The expected files are spread over five databases. For n = 5000 the share is 1000 and the
  // result 1051; for n = 1051 it is 210, which is raised to 313.
  uint16_t v = static_cast<uint16_t>(n / 5u);
  if (v < PRIME[0]) v = PRIME[0];
  // Keeps v within the table, so the loop below finds an entry.
  if (v > PRIME[6]) v = PRIME[6];
  // Returns the first entry that is large enough, which is the smallest one only while PRIME is in
  // ascending order.
  for (int i = 0; i < 7; ++i)
    if (PRIME[i] >= v) return PRIME[i];
  return PRIME[6];
}

}  // namespace tallydex
