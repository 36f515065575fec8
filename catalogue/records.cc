/*
 * Turns the fixed-width bytes of a catalogue record into a CatalogEntry and writes entries as a
 * text table, TSV, CSV, JSON or "field: value" lines. Decoding also makes the ready strings for
 * date, marks and levels, so the writers need no access to the record. TSV, CSV and the field
 * lines share one list of names and one function for the values, which must keep the same order;
 * JSON spells out its fields by itself. DOS wildcard matching for names stands apart from both.
 * The functions keep no state between calls.
 */
#include "catalogue/records.h"

#include <algorithm>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "storecheck/check.h"
#include "catalogue/cp437.h"

using namespace tallydex;
using namespace storecheck;

namespace catalogue {

namespace {

// A NUL-terminated field, cut at its width when no NUL ends it.
std::string field_bytes(const uint8_t* p, size_t width) {
  // The width is tested before the byte is read, so a field that fills its width is never read
  // past its end.
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// One part (name or extension): '*' matches the rest, '?' one character or
// the end.
bool part_match(const std::string& pattern, const std::string& text) {
  // "AB?" matches both AB and ABC. Whatever follows a '*' in the pattern is not looked at, so
  // "A*B" matches AXYZ.
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    // The text has run out: further '?' may stand for nothing, and a later '*' still matches, but
    // any other character fails.
    if (i >= text.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p != '?' && p != text[i]) return false;
  }
  // The pattern has run out, so text left over means no match: "AB" does not match ABC.
  return i >= text.size();
}

// Splits at the first dot, so A.B.C has the extension B.C. A name without a dot gives an empty
// extension.
void split_name(const std::string& name, std::string* base, std::string* ext) {
  size_t dot = name.find('.');
  *base = name.substr(0, dot);
  *ext = dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string levels_list(const std::vector<int>& levels, const char* separator) {
  std::string out;
  for (int l : levels) out += (out.empty() ? "" : separator) + std::to_string(l);
  return out;
}

// A field with a comma, quote or line break is put in quotes and its own quotes are doubled;
// others go out as they are.
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Bytes from 0x80 up pass unchanged, so the caller must hand in UTF-8 or ASCII, as shown() and
// described() do.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be taken for
  // control characters.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* origin_name(const CatalogEntry& e) { return e.listing ? "listing" : "disk"; }

// The year is printed as stored: 91 gives 03-12-91 and 1994 gives 03-12-1994.
std::string text_date(const CatalogEntry& e) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%u", e.month, e.day, e.year);
  return buf;
}

// Matched by index with field_values(), so a field added or moved here must be added or moved
// there too.
const char* const kFields[] = {"database", "name", "directory", "size", "year", "month", "day",
                               "date", "levels", "origin", "cdrom", "dc4", "deleted"};

// A name or directory as an export shows it: CP437 as UTF-8, or with
// bytes outside ASCII escaped (raw).
std::string shown(const std::string& bytes, bool raw) { return raw ? printable(bytes) : cp437_text(bytes); }

// A description as an export shows it: line by line as names are, the line
// feeds kept.
std::string described(const std::string& bytes, bool raw) {
  if (!raw) return cp437_lines(bytes);
  // Each line goes through printable() on its own, so that the line feeds between them reach the
  // output as they are.
  std::string out;
  size_t at = 0;
  for (size_t end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1)
    out += printable(bytes.substr(at, end - at)) + '\n';
  return out + printable(bytes.substr(at));
}

// The fields as text, in kFields order; levels with the given separator.
std::vector<std::string> field_values(const CatalogEntry& e, const char* level_separator, bool raw) {
  return {std::to_string(e.database), shown(e.name, raw), shown(e.directory, raw), std::to_string(e.size), std::to_string(e.year),
          std::to_string(e.month), std::to_string(e.day), e.date, levels_list(e.levels, level_separator),
          origin_name(e), e.cdrom ? "true" : "false", e.dc4 ? "true" : "false", e.deleted ? "true" : "false"};
}

void write_text(const std::vector<CatalogEntry>& entries, std::ostream& out) {
  const std::vector<std::string> heading = {"DB", "NAME", "DIRECTORY", "SIZE", "DATE", "LEVELS", "MARKS"};
  // All rows are built before any is written, because a column's width depends on its longest
  // cell.
  std::vector<std::vector<std::string>> rows;
  for (const CatalogEntry& e : entries)
    rows.push_back({std::to_string(e.database), printable(e.name), printable(e.directory), std::to_string(e.size), text_date(e),
                    e.levels_text, e.marks});
  std::vector<size_t> width(heading.size());
  for (size_t i = 0; i < heading.size(); ++i) width[i] = heading[i].size();
  for (const auto& r : rows)
    for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string s;
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string& c = cells[i];
      // The widths cover the heading and every row, so this subtraction cannot go below zero.
      std::string pad(width[i] - c.size(), ' ');
      bool last = i + 1 == cells.size();
      // Index 3 must remain SIZE in the heading. The last column gets no padding, so lines do not
      // end in blanks.
      s += i == 3 ? pad + c : c + (last ? "" : pad);  // SIZE right-aligned
      if (!last) s += ' ';
    }
    out << s << '\n';
  };
  line(heading);
  for (const auto& r : rows) line(r);
}

}  // namespace

std::string catalog_store_name(int database) {
  char name[16];
  tallydex::database_name(name, sizeof name, "", database);
  return name;
}

// Level 0 is the highest bit of the first byte. Runs are joined: bytes E0 00 00 00 00 00 00 01 set
// levels 0, 1, 2 and 63 and give "0-2,63". With no level set the result is "-".
std::string format_levels(const uint8_t bitmap[8]) {
  std::string out;
  int level = 0;
  auto set = [&](int i) { return (bitmap[i / 8] & (0x80 >> (i % 8))) != 0; };
  while (level < 64) {
    if (!set(level)) {
      ++level;
      continue;
    }
    // Extends the run to its last set level; the test against 64 keeps it from reading a ninth
    // byte.
    int end = level;
    while (end + 1 < 64 && set(end + 1)) ++end;
    if (!out.empty()) out += ',';
    out += std::to_string(level);
    if (end > level) out += "-" + std::to_string(end);
    level = end + 1;
  }
  return out.empty() ? "-" : out;
}

// Marks come in a fixed order, joined by commas, as in "DEL,CD". A record without marks gives "-",
// so the column is never blank.
std::string format_marks(const uint8_t* rec) {
  std::string out;
  auto add = [&](const char* mark) {
    if (!out.empty()) out += ',';
    out += mark;
  };
  if (rec[REC_DELETED]) add("DEL");
  if (rec[REC_CDROM]) add("CD");
  if (rec[REC_DC4_MARK]) add("DC4");
  if (rec[REC_ORIGIN] == ORIGIN_LISTING) add("LISTING");
  return out.empty() ? "-" : out;
}

CatalogEntry decode_catalog_record(int database, const uint8_t* rec) {
  CatalogEntry e;
  decode_catalog_record(database, rec, &e);
  return e;
}

// Fills an entry in place, so that a caller with a vector of entries need not copy them. The
// description is not part of the record and is left as it was.
void decode_catalog_record(int database, const uint8_t* rec, CatalogEntry* out) {
  CatalogEntry& e = *out;
  // An entry used again holds the last record's date and levels.
  e.date.clear();
  e.levels.clear();
  e.database = database;
  e.deleted = rec[REC_DELETED] != 0;
  // A field's width is the distance to the offset of the next one, so these constants must stay in
  // record order.
  e.name = field_bytes(rec + REC_FILE_NAME, REC_DIR_PATH - REC_FILE_NAME);
  e.directory = field_bytes(rec + REC_DIR_PATH, REC_FILE_SIZE - REC_DIR_PATH);
  e.size = le::get32(rec + REC_FILE_SIZE);
  e.month = rec[REC_FILE_MONTH];
  e.day = rec[REC_FILE_DAY];
  e.year = le::get16(rec + REC_FILE_YEAR);
  // Only the ranges are checked, so a day 31 in February passes. A two-digit year such as 91 fails
  // and leaves the date empty, while year, month and day keep the stored values.
  if (e.year >= 1980 && e.month >= 1 && e.month <= 12 && e.day >= 1 && e.day <= 31) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", e.year, e.month, e.day);
    e.date = buf;
  }
  // Counts the set bits first, so that the vector is allocated once.
  size_t levels = 0;
  for (int i = 0; i < 8; ++i) levels += static_cast<size_t>(__builtin_popcount(rec[REC_PRIVEL_BITS + i]));
  e.levels.reserve(levels);
  for (int i = 0; i < 64; ++i)
    if (rec[REC_PRIVEL_BITS + i / 8] & (0x80 >> (i % 8))) e.levels.push_back(i);
  e.listing = rec[REC_ORIGIN] == ORIGIN_LISTING;
  e.cdrom = rec[REC_CDROM] != 0;
  e.dc4 = rec[REC_DC4_MARK] != 0;
  e.marks = format_marks(rec);
  e.levels_text = format_levels(rec + REC_PRIVEL_BITS);
}

bool has_wildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Base and extension are matched apart, without regard to ASCII case. "*.*" therefore matches
// README, whose extension is empty, but "*" does not match A.ZIP, because its own empty extension
// leaves ZIP over.
bool dos_wildcard_match(const std::string& pattern, const std::string& name) {
  std::string pb, pe, nb, ne;
  split_name(ascii_upper(pattern), &pb, &pe);
  split_name(ascii_upper(name), &nb, &ne);
  return part_match(pb, nb) && part_match(pe, ne);
}

// Names are matched in lower case only; on false *out is left untouched.
bool parse_catalog_format(const std::string& text, CatalogFormat* out) {
  if (text == "text") *out = CatalogFormat::kText;
  else if (text == "tsv") *out = CatalogFormat::kTsv;
  else if (text == "csv") *out = CatalogFormat::kCsv;
  else if (text == "json") *out = CatalogFormat::kJson;
  else return false;
  return true;
}

namespace {

// The backslash is escaped as well, so that a backslash followed by n in the text can be told from
// a line feed.
std::string tsv_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

}  // namespace

// The text table takes no notice of raw and descriptions: it shows names through printable() and
// has no description column.
void write_catalog(const std::vector<CatalogEntry>& entries, CatalogFormat format, std::ostream& out, bool raw,
                   bool descriptions) {
  switch (format) {
    case CatalogFormat::kText:
      write_text(entries, out);
      return;
    case CatalogFormat::kTsv:
    case CatalogFormat::kCsv: {
      bool tsv = format == CatalogFormat::kTsv;
      const char* sep = tsv ? "\t" : ",";
      std::string head;
      for (const char* f : kFields) head += (head.empty() ? "" : sep) + std::string(f);
      if (descriptions) head += sep + std::string("description");
      out << head << '\n';
      for (const CatalogEntry& e : entries) {
        std::string line;
        bool first = true;
        // Levels are separated by blanks in CSV, so that the list holds no comma and needs no
        // quotes.
        for (const std::string& v : field_values(e, tsv ? "," : " ", raw)) {
          if (!first) line += sep;
          line += tsv ? v : csv_field(v);
          first = false;
        }
        // The description is not in kFields, so it is added last here just as in the heading.
        if (descriptions) {
          const std::string d = described(e.description, raw);
          line += sep + (tsv ? tsv_text(d) : csv_field(d));
        }
        out << line << '\n';
      }
      return;
    }
    case CatalogFormat::kJson: {
      out << '[';
      bool first = true;
      for (const CatalogEntry& e : entries) {
        // The comma goes before each entry but the first, so none trails after the last. An empty
        // date becomes null rather than an empty string.
        out << (first ? "\n" : ",\n") << "  {\"database\": " << e.database << ", \"name\": " << json_string(shown(e.name, raw))
            << ", \"directory\": " << json_string(shown(e.directory, raw)) << ", \"size\": " << e.size << ", \"year\": " << e.year
            << ", \"month\": " << e.month << ", \"day\": " << e.day
            << ", \"date\": " << (e.date.empty() ? "null" : json_string(e.date)) << ", \"levels\": ["
            << levels_list(e.levels, ", ") << "], \"origin\": \"" << origin_name(e)
            << "\", \"cdrom\": " << (e.cdrom ? "true" : "false") << ", \"dc4\": " << (e.dc4 ? "true" : "false")
            << ", \"deleted\": " << (e.deleted ? "true" : "false");
        if (descriptions) out << ", \"description\": " << json_string(described(e.description, raw));
        out << '}';
        first = false;
      }
      // With no entries this closes the bracket at once, giving "[]".
      out << (first ? "]\n" : "\n]\n");
      return;
    }
  }
}

void write_catalog_fields(const CatalogEntry& e, std::ostream& out) {
  std::vector<std::string> values = field_values(e, ",", true);
  // Starts at 1 to leave out the database number. An empty date is skipped; other fields are
  // written even when empty.
  for (size_t i = 1; i < values.size(); ++i) {
    if (std::string(kFields[i]) == "date" && values[i].empty()) continue;
    out << kFields[i] << ": " << values[i] << '\n';
  }
}

}  // namespace catalogue
