// The catalogue builder's databases FILES_0..FILES_4 as a table.
//
// A catalogue record (112 bytes): 0 deleted mark, 1 file name (31 bytes,
// NUL-terminated), 32 directory (61 bytes), 93 size (32-bit), 97 month,
// 98 day, 99 year (16-bit), 101 access-level bitmap (8 bytes, level i is bit
// 0x80 >> (i % 8) of byte i / 8), 109 origin (0 disk, 7 listing), 110 CD-ROM
// mark, 111 DC4 mark. Record 0 holds the count of records offered at 93.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace orda_tool {

constexpr int kCatalogRecLen = 112;
constexpr int kCatalogDatabases = 5;

// "FILES_0" .. "FILES_4".
std::string catalog_store_name(int database);

// Access levels as ranges, e.g. "0-10,12"; "-" for none.
std::string format_levels(const uint8_t bitmap[8]);
// Marks: DEL, CD, DC4, LISTING (size and date from the listing); "-" for none.
std::string format_marks(const uint8_t* rec);

void print_catalog_heading(std::ostream& out);
// One line of the table for record `rec` of database `database`.
void print_catalog_row(int database, const uint8_t* rec, std::ostream& out);

// An ASCII upper-cased copy, as file names are stored.
std::string upper_ascii(std::string text);

}  // namespace orda_tool
