/*
 * Turns raw 112-byte catalogue records into lines of a text table. print_catalog_row reads the
 * fields at their fixed offsets and leaves the level and mark columns to format_levels and
 * format_marks, and its column widths match those of print_catalog_heading.
 */
#include "tools/catalog.h"

#include <cstdio>

#include "platform/bytes.h"
#include "tools/check.h"
#include "tools/store_image.h"

namespace orda_tool {

namespace {

// A NUL-terminated field, cut at its width when no NUL ends it.
std::string field_text(const uint8_t* p, size_t width) {
  // The width is tested before the byte is read, so a field with no NUL is not overrun.
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return printable(std::string(reinterpret_cast<const char*>(p), n));
}

}  // namespace

std::string catalog_store_name(int database) { return "FILES_" + std::to_string(database); }

// Each pass either skips a clear level or takes a whole run of set ones. Bytes FF E8 and then
// zeros set levels 0 to 10 and 12: the first run ends at 10, level 11 is skipped, and the result
// is "0-10,12".
std::string format_levels(const uint8_t bitmap[8]) {
  std::string out;
  int level = 0;
  auto set = [&](int i) { return (bitmap[i / 8] & (0x80 >> (i % 8))) != 0; };
  while (level < 64) {
    if (!set(level)) {
      ++level;
      continue;
    }
    int end = level;
    while (end + 1 < 64 && set(end + 1)) ++end;
    if (!out.empty()) out += ',';
    out += std::to_string(level);
    if (end > level) out += "-" + std::to_string(end);
    level = end + 1;
  }
  return out.empty() ? "-" : out;
}

// Marks are joined in a fixed order, so a deleted CD-ROM record gives "DEL,CD".
std::string format_marks(const uint8_t* rec) {
  std::string out;
  auto add = [&](const char* mark) {
    if (!out.empty()) out += ',';
    out += mark;
  };
  if (rec[0]) add("DEL");
  if (rec[110]) add("CD");
  if (rec[111]) add("DC4");
  if (rec[109] == 7) add("LISTING");
  return out.empty() ? "-" : out;
}

void print_catalog_heading(std::ostream& out) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%-2s %-12s %-30s %10s %-10s %-12s %s", "DB", "NAME", "DIRECTORY", "SIZE",
                "DATE", "LEVELS", "MARKS");
  out << buf << '\n';
}

// rec must point to a full record. Widths pad but do not cut, so a long directory pushes the later
// columns right.
void print_catalog_row(int database, const uint8_t* rec, std::ostream& out) {
  char date[32];
  std::snprintf(date, sizeof date, "%02u-%02u-%u", rec[97], rec[98], le::get16(rec + 99));
  std::string name = field_text(rec + 1, 31);
  std::string dir = field_text(rec + 32, 61);
  char buf[320];
  std::snprintf(buf, sizeof buf, "%-2d %-12s %-30s %10u %-10s %-12s %s", database, name.c_str(), dir.c_str(),
                le::get32(rec + 93), date, format_levels(rec + 101).c_str(), format_marks(rec).c_str());
  out << buf << '\n';
}

// Only a to z change; other bytes, including those above 0x7F, stay as they are whatever the
// locale.
std::string upper_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace orda_tool
