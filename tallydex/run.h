// One run of the catalogue builder, from the arguments to the exit code.
#pragma once

namespace tallydex {

// Returns the program's exit code: 0 done (or nothing to do), 1 fatal.
int TALLYDEX_MAIN(int argc, const char* const* argv);

// Sets the run's counters, the cache and the listings' tally to their start,
// before the first record is offered.
void reset_run_counters();

}  // namespace tallydex
