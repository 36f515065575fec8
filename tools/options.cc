/*
 * Turns argv into Options and a command's own arguments into CommandArgs, handing the first usage
 * error back as a message instead of printing it. Global options end at the first argument without
 * a leading "--"; what follows the command is kept as it stands until the command calls
 * parse_command_args with its own option names. Single values are checked as they are read, while
 * rules joining record length, key offset and key type wait until the loop is over, because the
 * options may come in either order. A failed parse can leave the output partly filled.
 */
#include "tools/options.h"

#include <cstring>

namespace orda_tool {

namespace {

bool parse_primes(const std::string& text, std::array<uint16_t, 7>* out, std::string* error) {
  size_t at = 0;
  for (size_t i = 0; i < out->size(); ++i) {
    size_t comma = text.find(',', at);
    bool last = i + 1 == out->size();
    // A comma must follow every item but the last, and none may follow the last. With three sizes
    // the third item lacks its comma; with eight the seventh has one too many.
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
    // Equal neighbours fail as well, so the table is strictly ascending.
    if (i > 0 && v <= (*out)[i - 1]) {
      *error = "--primes must ascend";
      return false;
    }
    (*out)[i] = static_cast<uint16_t>(v);
    // After the last item comma is npos and this wraps to 0, but the loop ends before at is used
    // again.
    at = comma + 1;
  }
  return true;
}

}  // namespace

// Only plain digits pass, so signs, blanks and empty text fail, and *out is left untouched on
// failure. Ten characters are enough for 4294967295, and even 9999999999 fits the 64-bit sum, so
// the range test sees the true value. Leading zeros count towards the ten.
bool parse_number(const std::string& text, uint32_t lo, uint32_t hi, uint32_t* out) {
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

// Trial division up to the square root; for the sizes parse_primes passes, at most 65535, no
// divisor above 255 is tried.
bool is_prime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

bool parse_options(int argc, const char* const* argv, Options* out, std::string* error) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) break;
    if (a == "--lan") {
      out->lan = true;
      continue;
    }
    // The name is checked before its value, so an unknown option at the end of the line is
    // reported as unknown and not as lacking a value.
    if (a != "--reclen" && a != "--key-offset" && a != "--key-type" && a != "--primes") {
      *error = "unknown option " + a;
      return false;
    }
    if (i + 1 >= argc) {
      *error = a + " needs a value";
      return false;
    }
    // The next argument is taken whatever it looks like: in "--reclen --lan" the value is "--lan",
    // which then fails as a number.
    std::string v = argv[++i];
    uint32_t n = 0;
    if (a == "--primes") {
      if (!parse_primes(v, &out->primes, error)) return false;
      out->has_primes = true;
    } else if (a == "--reclen") {
      if (!parse_number(v, 1, 256, &n)) {
        *error = "--reclen must be a number from 1 to 256";
        return false;
      }
      out->layout.rec_len = static_cast<int>(n);
    } else if (a == "--key-offset") {
      if (!parse_number(v, 0, 255, &n)) {
        *error = "--key-offset must be a number from 0 to 255";
        return false;
      }
      out->layout.key_offset = static_cast<int>(n);
    } else {
      if (v != "0" && v != "1") {
        *error = "--key-type must be 0 or 1";
        return false;
      }
      out->layout.key_type = v == "1" ? 1 : 0;
    }
  }
  // From here the options are judged together. Giving only --key-type 1 fails, because the default
  // record of 112 bytes exceeds the 16 a number-key record may have.
  const RecordLayout& l = out->layout;
  // Records pass through the library's 176-byte (text) or 16-byte (number)
  // buffer.
  int most = l.key_type == 0 ? 176 : 16;
  if (l.rec_len > most) {
    *error = "--reclen above " + std::to_string(most) + " does not fit the record buffer of this key type";
    return false;
  }
  // A text key needs at least one byte and a number key all four. In a 16-byte number-key record
  // offset 12 is the last that fits, as 12 + 4 = 16.
  int key_room = l.key_type == 0 ? 1 : 4;
  if (l.key_offset < 1 || l.key_offset + key_room > l.rec_len) {
    *error = "the key (offset " + std::to_string(l.key_offset) + ") must lie after byte 0 within the record of " +
             std::to_string(l.rec_len) + " bytes";
    return false;
  }
  if (i >= argc) {
    *error = "no command given";
    return false;
  }
  out->command = argv[i++];
  for (; i < argc; ++i) out->args.push_back(argv[i]);
  return true;
}

// The pointer leads into values, so adding another value may invalidate it. Null tells an absent
// option from one given an empty value.
const std::string* CommandArgs::value(const std::string& name) const {
  for (const auto& kv : values)
    if (kv.first == name) return &kv.second;
  return nullptr;
}

bool CommandArgs::flag(const std::string& name) const {
  for (const auto& f : flags)
    if (f == name) return true;
  return false;
}

// Positional arguments and options may be mixed in any order. The name lists carry no "--", and a
// name in both lists would count as a flag. A flag may be repeated, but a second value for one
// option is refused.
bool parse_command_args(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
                        const std::vector<std::string>& flags, CommandArgs* out, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A bare "--" and words with a single dash are positional too.
    if (a.size() < 3 || a.rfind("--", 0) != 0) {
      out->positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    bool takes_value = false, is_flag = false;
    for (const auto& w : with_value) takes_value = takes_value || w == name;
    for (const auto& f : flags) is_flag = is_flag || f == name;
    if (is_flag) {
      out->flags.push_back(name);
    } else if (takes_value) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      if (out->value(name) != nullptr) {
        *error = a + " given twice";
        return false;
      }
      out->values.emplace_back(name, args[++i]);
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

const char* usage_text() {
  return "usage: orda [--reclen N] [--key-offset N] [--key-type 0|1] [--lan] [--primes P1,...,P7]\n"
         "            COMMAND STORE [ARGS]\n"
         "commands:\n"
         "  create STORE [--slots P]\n"
         "  add STORE KEY [--id N] [--scan]      (record as hex on standard input)\n"
         "  get STORE KEY [--id N] | get STORE --crc HEX --id N\n"
         "  delete STORE KEY\n"
         "  undelete STORE KEY\n"
         "  reorg STORE\n"
         "  dump STORE\n"
         "  check STORE\n"
         "  batch STORE                          (commands on standard input)\n"
         "  catalog DIR [NAME...]\n";
}

}  // namespace orda_tool
