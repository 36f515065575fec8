// The catalogue builder's databases FILES_0..FILES_4: their records as
// named, typed fields, search by DOS wildcards and filters, and the listing
// formats. The record's layout is TALLYDEX's (tallydex/catalogue.h); in
// its access-level bitmap level i is bit 0x80 >> (i % 8) of byte i / 8.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tallydex/catalogue.h"

namespace catalogue {

constexpr int kCatalogRecLen = tallydex::FILE_REC_LEN;
constexpr int kCatalogDatabases = tallydex::kDatabases;

// "FILES_0" .. "FILES_4".
std::string catalog_store_name(int database);

// Access levels as ranges, e.g. "0-10,12"; "-" for none.
std::string format_levels(const uint8_t bitmap[8]);
// Marks: DEL, CD, DC4, LISTING (size and date from the listing); "-" for none.
std::string format_marks(const uint8_t* rec);

// One record's fields. Name and directory are the stored bytes (CP437).
struct CatalogEntry {
  int database = 0;
  bool deleted = false;
  std::string name;
  std::string directory;
  uint32_t size = 0;
  unsigned year = 0, month = 0, day = 0;  // as stored (a listing may give a two-digit year)
  std::string date;                       // YYYY-MM-DD when the record holds a full year from 1980, else ""
  std::vector<int> levels;
  bool listing = false;  // origin: from a listing line, the file not on disk
  bool cdrom = false;
  bool dc4 = false;
  std::string marks;     // format_marks
  std::string levels_text;  // format_levels
  std::string description;  // from the area's listing (CP437, lines joined with LF); "" for none
};
CatalogEntry decode_catalog_record(int database, const uint8_t* rec);
// The same into an entry in place (one of a vector, not moved there, or
// one used again for record after record).
void decode_catalog_record(int database, const uint8_t* rec, CatalogEntry* out);

// Whether a file name matches a DOS wildcard pattern: '*' takes the rest of
// the name or of the extension, '?' one character (or none at the end of a
// part), letters without regard to case; a pattern without a dot matches
// names without an extension, as in DOS.
bool dos_wildcard_match(const std::string& pattern, const std::string& name);
bool has_wildcards(const std::string& text);

enum class CatalogFormat { kText, kTsv, kCsv, kJson };
bool parse_catalog_format(const std::string& text, CatalogFormat* out);

// The entries in the format: text columns sized to the longest value, tsv and
// csv with a header line, json one array of objects. Names and directories
// show bytes outside printable ASCII as \xHH in text, and in the other
// formats when `raw`; otherwise tsv, csv and json show them through the
// CP437 table (cp437.h). With `descriptions`, tsv, csv and json end each
// record with a description field, shown as names are (tsv writes its line
// breaks, tabs and backslashes as \n, \t and \\).
void write_catalog(const std::vector<CatalogEntry>& entries, CatalogFormat format, std::ostream& out,
                   bool raw = false, bool descriptions = false);
// A record's fields, one "field: value" line each (get --decode), with
// bytes outside printable ASCII as \xHH.
void write_catalog_fields(const CatalogEntry& entry, std::ostream& out);

}  // namespace catalogue
