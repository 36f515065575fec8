// The check of a run, "tallydex --check": everything a run reads is read
// through the run's own code, and what it would do and what would go wrong
// is said, with nothing written (not the run lock, not the run's marker).
#pragma once

#include "tallydex/options.h"

namespace tallydex {

// Once the directory list is loaded and some listing can be read: the
// database directory, the run lock, the marker of a run that did not
// finish, every listing and listed file, the CD-ROM carry-over and the new
// catalogue's size against the last complete one's. What a run would do
// goes to standard output, each problem to standard error as the run says
// it. Returns the exit status the run would have: 0 or 1.
int check_run(const RUN_OPTIONS& opts);

// The check's last line, for the exit status a run would have; returns it.
int check_verdict(int code);

}  // namespace tallydex
