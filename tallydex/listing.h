// Listings: FILES.BBS and the files they include.
#pragma once

#include <cstdint>
#include <string>

#include "store/orda.h"
#include "tallydex/dirtable.h"
#include "tallydex/filerec.h"
#include "tallydex/listing_syntax.h"

namespace tallydex {

// Reads one listing of the entry and adds every valid file it names. A
// listing that cannot be opened is skipped. depth counts the includes that
// led here. False, at once, when an add failed for a reason that ends the
// run.
bool PROCESS_FILES_BBS(const char* listing, FD_ENTRY* entry, orda::ORDA_FCB* const db_fcb[kDatabases],
                       uint32_t db_count[kDatabases], int depth = 0);

// Listings and includes that could not be opened during the run: cleared
// at its start, reported on standard error at its end (count and first
// names) when there were any.
void RESET_UNOPENED_LISTINGS();
void REPORT_UNOPENED_LISTINGS();

// What the listings read since reset_listing_tally held: valid file names
// (found on disk or not), and names refused as no valid DOS name ("Is not
// valid filename"). Separator lines, such as a row of dashes, name no file
// and are not counted.
struct listing_tally {
  int64_t names = 0;
  int64_t refused = 0;
  int64_t refused_listings = 0;  // distinct listings that hold a refused name
  std::string first_refused;     // the first few refused names, as written
  int64_t unopened = 0;          // listings and includes that could not be opened
};
void reset_listing_tally();
const listing_tally& listing_counts();
// One line on standard error when names were refused, naming the first few:
// a name dropped from the catalogue reaches the sysop's mail, not only the
// console's log.
void report_refused_names();

}  // namespace tallydex
