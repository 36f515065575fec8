// The command line: torvell port baud bipath\ .
#pragma once

#include <cstdint>
#include <string>

namespace torvell {

// The longest BIPATH, final backslash included, for which the BiModem file
// names built from it fit their 80-byte buffers.
constexpr int BIPATH_MAX = 68;

// What the port argument "x[:yyyy[:z]]" asks for.
struct PORT_ARG {
  int16_t COM;           // 1..4
  bool HAS_BASE;
  uint16_t BASE;         // replaces COM_BASE_TABLE[COM - 1]
  bool HAS_IRQ;
  uint16_t IRQ;          // replaces COM_IRQ_TABLE[COM - 1]
};

void print_usage();
// false, with a one-line reason, for a COM number other than 1 to 4, an
// address part without a hexadecimal digit, or an IRQ above 7.
bool parse_port(const char* arg, PORT_ARG* port, std::string* reason);
// Leading blanks, an optional sign, decimal digits, in 32-bit arithmetic;
// no digits give 0.
uint32_t parse_baud(const char* arg);
// The BiModem directory as the files are named from it: a backslash
// appended when the argument does not end in one, a-z made upper case.
// false, with a reason, when it is longer than BIPATH_MAX.
bool make_bipath(const char* arg, std::string* bipath, std::string* reason);

}  // namespace torvell
