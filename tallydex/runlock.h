// One run at a time per database directory: a run holds a region lock on
// LAN_PATH + "TALLYDEX.LCK" from before it renames anything until it ends.
// The file is never removed, so every run locks the same file (a name that
// one run unlinks while another locks it would let both go ahead).
#pragma once

namespace tallydex {

enum : int {
  RUN_LOCK_NONE = -1,  // the file cannot be made in that directory: no run can change it either
  RUN_LOCK_HELD = -2,  // another run holds it (reported on standard error)
  RUN_LOCK_FAILED = -3 // the lock file cannot be used for another reason (reported)
};

// The handle holding the lock, or one of the codes above.
int take_run_lock();
// Lets the lock go (closing the handle ends it). Codes are passed over.
void release_run_lock(int handle);

}  // namespace tallydex
