// One run of the catalogue builder, from the arguments to the exit code.
#pragma once

#include <cstdint>

#include "tallydex/catalogue.h"

namespace tallydex {

// Returns the program's exit code: 0 done (or nothing to do), 1 fatal.
int tallydex_main(int argc, const char* const* argv);

// Sets the run's counters, the cache and the listings' tally to their start,
// before the first record is offered.
void reset_run_counters();

// Records (header records left out) in the data files prefixes[n] +
// "FILES_n.CTL" of the LAN directory; those that cannot be opened count 0.
int64_t records_of(const char* const prefixes[kDatabases]);

}  // namespace tallydex
