// Verification of a store from its files' bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "storecheck/store_image.h"

namespace storecheck {

struct CheckResult {
  std::vector<std::string> problems;
  uint16_t table_size = 0;
  std::string size_table;  // the tables that list the table size ("" when none does)
  uint32_t records = 0;
  uint32_t live_records = 0;
  uint32_t entries = 0;    // slots naming a record
  uint32_t reclaimed = 0;  // of those, reclaimed
  uint32_t fitting_entries = 0;  // entries naming a record that holds their key and deleted mark
  // Why the layout does not read the store ("" when it does): its data
  // file is shorter than one record; or fewer than half of the entries name a
  // record holding their key and deleted mark (no two of them one live
  // key); or its length is not a header and whole records and no entry
  // whose record keeps its key CRC vouches for it; or more live records have no key of their own (none,
  // an earlier record's, or, for a number key that a record does not hold
  // the CRC of, no entry naming it) than the index names, the last record
  // and the one after it, and entries naming them, set aside (an add that a
  // power cut stopped). Its problems then
  // come from misreading the files, and nothing may be repaired by them.
  std::string layout;
};

// Checks every slot's CRC and key against its record and its place on its
// key's probe path, every live record indexed exactly once, no two live
// records with one key, REC_COUNT against the data file, and the table size
// against the size table `primes`.
CheckResult check_store(const StoreImage& image, const RecordLayout& layout,
                        const std::vector<uint16_t>& primes);

// Why `layout` does not read the store, as check_store's `layout`, without
// the problems.
std::string layout_mismatch(const StoreImage& image, const RecordLayout& layout);
// The layout as the orda tool's options ("--reclen 16 --key-offset 5
// --key-type 1").
std::string layout_options(const RecordLayout& layout);
// The options of the layout that reads the store, among those stores are
// made with (text keys from byte 1, number keys at byte 5): the one whose
// records hold the most entries' keys; "" when none reads it, or two do
// equally well.
std::string guess_layout(const StoreImage& image);

// A table of index sizes a store may grow through, and whose it is.
struct SizeTable {
  std::string owner;  // "the library's", "TALLYDEX's"
  std::vector<uint16_t> sizes;
};
// The two tables the project's stores follow: the library's own, and the
// one TALLYDEX installs for its catalogue.
std::vector<SizeTable> known_size_tables();
// As above, the table size accepted when any of `tables` lists it.
CheckResult check_store(const StoreImage& image, const RecordLayout& layout, const std::vector<SizeTable>& tables);

// One line per problem, then a summary line.
void print_check(const CheckResult& result, std::ostream& out);

// The key text of a text-key record, printable (bytes outside 0x20..0x7E as
// \xHH).
std::string printable(const std::string& text);

}  // namespace storecheck
