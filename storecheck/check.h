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
};

// Checks every slot's CRC and key against its record and its place on its
// key's probe path, every live record indexed exactly once, no two live
// records with one key, REC_COUNT against the data file, and the table size
// against the size table `primes`.
CheckResult check_store(const StoreImage& image, const RecordLayout& layout,
                        const std::vector<uint16_t>& primes);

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
