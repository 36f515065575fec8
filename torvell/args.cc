/*
 * Turns the command-line words into values and prints the usage text. The number readers go from
 * the left and stop at the first character they cannot use, so trailing text is ignored rather
 * than refused. The port and directory readers return false and fill *reason on bad input, while
 * the baud reader has no failure result.
 */
#include "torvell/args.h"

#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/hex.h"

namespace torvell {

namespace {

bool IS_BLANK(char c) { return c == ' ' || c == '\t'; }

// Reads a hexadecimal number as scanf's "%x" does (blanks, a sign, an
// optional 0x, digits up to the first other character) into a 16-bit word.
bool SCAN_HEX16(const char* s, uint16_t* value) {
  while (IS_BLANK(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // The prefix is skipped only when a digit follows it, so "0xG" still reads as the number 0. The
  // tests run left to right and stop at the terminating zero.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_digit_value(s[2]) >= 0) s += 2;
  if (hex_digit_value(*s) < 0) return false;
  uint16_t v = 0;
  for (; hex_digit_value(*s) >= 0; ++s) v = static_cast<uint16_t>(v * 16 + hex_digit_value(*s));
  *value = negative ? static_cast<uint16_t>(0u - v) : v;
  return true;
}

}  // namespace

void print_usage() {
  static const char* const kPieces[] = {
      "\nTORVELL usage: torvell port baud bipath\\",
      "\n\n    Where: 'port' ...... x:yyyy:z",
      "\n                                 x = COM port #",
      "\n                              yyyy = COM port addr",
      "\n                                 z = IRQ #",
      "\n           'baud' ...... is the current baud rate",
      "\n           'bipath\\' ... points to a directory containing these files:",
      "\n\n                 1.  BIMODEM.CFG",
      "\n                 2.  BIMODEM.LOG",
      "\n                 3.  BIMODEM.PTH",
      "\n",
  };
  for (const char* piece : kPieces) std::fputs(piece, stdout);
  std::fflush(stdout);
}

// *port is cleared first and filled as parts are accepted, so after a failure it may hold the
// parts before the bad one.
bool parse_port(const char* arg, PORT_ARG* port, std::string* reason) {
  size_t len = std::strlen(arg);
  *port = PORT_ARG{};
  if (len == 0 || arg[0] < '1' || arg[0] > '4') {
    *reason = "the COM port # must be 1 to 4";
    return false;
  }
  port->COM = static_cast<int16_t>(arg[0] - '0');
  if (len < 2 || arg[1] != ':') return true;
  if (!SCAN_HEX16(arg + 2, &port->BASE)) {
    *reason = "the COM port addr has no hexadecimal digit";
    return false;
  }
  port->HAS_BASE = true;
  // The IRQ is recognised only after an address of exactly four digits.
  if (len < 7 || arg[6] != ':') return true;
  // With nothing after the colon, arg[7] is the terminating zero and is refused here. One digit is
  // read: "1:03F8:12" gives IRQ 1.
  if (arg[7] < '0' || arg[7] > '7') {
    *reason = "the IRQ # must be 0 to 7";
    return false;
  }
  port->HAS_IRQ = true;
  port->IRQ = static_cast<uint16_t>(arg[7] - '0');
  return true;
}

uint32_t parse_baud(const char* arg) {
  while (IS_BLANK(*arg)) ++arg;
  bool negative = false;
  if (*arg == '+' || *arg == '-') negative = *arg++ == '-';
  uint32_t value = 0;
  for (; *arg >= '0' && *arg <= '9'; ++arg) value = value * 10 + static_cast<uint32_t>(*arg - '0');
  // Negation wraps modulo 2^32, so "-300" gives 4294966996.
  return negative ? 0u - value : value;
}

bool make_bipath(const char* arg, std::string* bipath, std::string* reason) {
  std::string path = arg;
  if (path.empty() || path.back() != '\\') path += '\\';
  // Measured after the backslash is added; *bipath is left untouched on refusal.
  if (path.size() > static_cast<size_t>(BIPATH_MAX)) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "the bipath\\ is longer than %d characters with its final backslash",
                  BIPATH_MAX);
    *reason = text;
    return false;
  }
  *bipath = ascii_upper(path);
  return true;
}

}  // namespace torvell
