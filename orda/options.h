// The global options of the orda tool, which apply to every command: the
// record layout of the store, the LAN locks and the index size table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "storecheck/store_image.h"

namespace orda_tool {

struct Options {
  storecheck::RecordLayout layout;
  bool lan = false;
  uint32_t lock_wait_ms = 0;  // --lock-wait; 0: the store's own wait
  bool has_primes = false;
  std::array<uint16_t, 7> primes{};
};

// Sets the global option `name` (without its "--"; nullptr value for a
// flag). False, with a message, when the value does not fit.
bool set_global_option(const std::string& name, const char* value, Options* out, std::string* error);

// Whether the record layout is one the library can work with. False, with a
// message, when it is not.
bool check_layout(const storecheck::RecordLayout& layout, std::string* error);

// Unsigned decimal within [lo, hi].
bool parse_number(const std::string& text, uint32_t lo, uint32_t hi, uint32_t* out);
bool is_prime(uint32_t n);

}  // namespace orda_tool
