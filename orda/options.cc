/*
 * Turns the text of the global options into typed values and refuses what is out of range, with a
 * message for the user. set_global_option handles one option at a time and checks it alone, while
 * check_layout judges the record length, key offset and key type together, so it belongs after the
 * last option is set. parse_number is the common gate for numeric text, in the size list too.
 */
#include "orda/options.h"

using namespace storecheck;

namespace orda_tool {

namespace {

bool parse_primes(const std::string& text, std::array<uint16_t, 7>* out, std::string* error) {
  size_t at = 0;
  for (size_t i = 0; i < out->size(); ++i) {
    size_t comma = text.find(',', at);
    bool last = i + 1 == out->size();
    // Every item but the seventh must be followed by a comma, and the seventh by none. "11,17"
    // fails at the second item, eight sizes fail at the seventh.
    if (last != (comma == std::string::npos)) {
      *error = "--primes takes exactly 7 sizes";
      return false;
    }
    std::string item = text.substr(at, last ? std::string::npos : comma - at);
    uint32_t v = 0;
    if (!parse_number(item, 2, 65535, &v) || !is_prime(v)) {
      *error = "--primes: \"" + item + "\" is not a prime from 2 to 65535";
      return false;
    }
    if (i > 0 && v <= (*out)[i - 1]) {
      *error = "--primes must ascend";
      return false;
    }
    (*out)[i] = static_cast<uint16_t>(v);
    // After the last item comma is npos and this wraps to 0, but the loop ends before `at` is used
    // again.
    at = comma + 1;
  }
  return true;
}

}  // namespace

bool parse_number(const std::string& text, uint32_t lo, uint32_t hi, uint32_t* out) {
  // Ten digits reach at most 9999999999, which fits the 64-bit sum, so the range test below sees
  // the true value. Signs and spaces are refused, leading zeros accepted.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool is_prime(uint32_t n) {
  if (n < 2) return false;
  // The bound includes the square root: 49 is caught only at d = 7. For sizes up to 65535, d stops
  // at 255.
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

bool set_global_option(const std::string& name, const char* value, Options* out, std::string* error) {
  if (name == "lan") {
    out->lan = true;
    return true;
  }
  // A missing value becomes empty text, which each option below refuses with its own message.
  std::string v = value != nullptr ? value : "";
  uint32_t n = 0;
  if (name == "primes") {
    if (!parse_primes(v, &out->primes, error)) return false;
    out->has_primes = true;
  } else if (name == "lock-wait") {
    if (!parse_number(v, 1, 3600, &n)) {
      *error = "--lock-wait must be a number of seconds from 1 to 3600";
      return false;
    }
    out->lock_wait_ms = n * 1000u;
  } else if (name == "reclen") {
    if (!parse_number(v, 1, 256, &n)) {
      *error = "--reclen must be a number from 1 to 256";
      return false;
    }
    out->layout.rec_len = static_cast<int>(n);
  } else if (name == "key-offset") {
    // 0 passes here and is refused by check_layout.
    if (!parse_number(v, 0, 255, &n)) {
      *error = "--key-offset must be a number from 0 to 255";
      return false;
    }
    out->layout.key_offset = static_cast<int>(n);
  } else if (name == "key-type") {
    if (v != "0" && v != "1") {
      *error = "--key-type must be 0 or 1";
      return false;
    }
    out->layout.key_type = v == "1" ? 1 : 0;
  } else {
    *error = "unknown option --" + name;
    return false;
  }
  return true;
}

bool check_layout(const RecordLayout& l, std::string* error) {
  // Records pass through the library's 176-byte (text) or 16-byte (number)
  // buffer.
  int most = l.key_type == 0 ? 176 : 16;
  if (l.rec_len > most) {
    *error = "--reclen above " + std::to_string(most) + " does not fit the record buffer of this key type";
    return false;
  }
  // A number key needs four bytes, a text key at least one. With number keys and 16-byte records,
  // offset 12 just fits (12 + 4 = 16) and 13 does not.
  int key_room = l.key_type == 0 ? 1 : 4;
  if (l.key_offset < 1 || l.key_offset + key_room > l.rec_len) {
    *error = "the key (offset " + std::to_string(l.key_offset) + ") must lie after byte 0 within the record of " +
             std::to_string(l.rec_len) + " bytes";
    return false;
  }
  return true;
}

}  // namespace orda_tool
