#include "tallydex/options.h"

#include <cstdio>

#include "store/orda.h"

void SET_PRIME_TABLE() {
  static const uint16_t kSizes[7] = {313, 1051, 4127, 8123, 16127, 24121, 65521};
  ORDA_SET_PRIMES(kSizes);
}

namespace {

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
    } else if (arg[0] >= '0' && arg[0] <= '9') {
      uint16_t n = 0;
      for (const char* p = arg; *p >= '0' && *p <= '9'; ++p)
        n = static_cast<uint16_t>(n * 10u + static_cast<unsigned>(*p - '0'));
      opts.size_arg = n;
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

uint16_t CHOOSE_BEGIN_PRIME(uint16_t n) {
  uint16_t v = static_cast<uint16_t>(n / 5u);
  if (v < PRIME[0]) v = PRIME[0];
  if (v > PRIME[6]) v = PRIME[6];
  for (int i = 0; i < 7; ++i)
    if (PRIME[i] >= v) return PRIME[i];
  return PRIME[6];
}
