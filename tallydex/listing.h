// Listings: FILES.BBS and the files they include.
#pragma once

#include <cstdint>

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

}  // namespace tallydex
