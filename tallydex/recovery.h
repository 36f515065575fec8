// A run that does not finish never costs the catalogue. While a run is at
// work, LAN_PATH + "TALLYDEX.RUN" records, one byte per database, which
// files hold that database's last complete set:
//   'F' (or nothing yet): FILES_n.CTL and FILES_n.IDX, not yet set aside;
//   'R' while they are renamed: for each of the two files, FILES_n.x where
//       it still exists, else OFILES_n.x (the backups of the run before
//       were deleted before this state was written);
//   'O' once both are renamed: OFILES_n; FILES_n is this run's, unfinished.
// The marker is created before the first rename and removed after the last
// database is closed. A run that finds it (the last one was killed), or a
// run that fails, puts the complete sets back under the names FILES_n
// first, so that what callers see is the last complete catalogue and the
// next run rotates and carries over exactly as after a finished run.
#pragma once

namespace tallydex {

enum : char { ROTATE_KEPT = 'F', ROTATE_RENAMING = 'R', ROTATE_SET_ASIDE = 'O' };

// Before anything is renamed: restores what an unfinished run left, then
// creates the marker. 0, or 1 when the run must end (reported on standard
// error). Where no marker can be made because the directory refuses new
// files, the run goes on: it can rename and create nothing there either.
int BEGIN_ROTATION();
// Records database n's state, in the marker and in memory. 0, or -1 when
// the marker cannot be written (reported); the run must then end.
int MARK_DATABASE(int n, char state);
// Whether the files of database n are all set aside (neither FILES_n file
// is left), so that the state 'O' holds.
bool DATABASE_SET_ASIDE(int n);
// After the last database is closed: the run is complete.
void END_ROTATION();
// A failed run, after its databases are closed: the last complete
// catalogue goes back under the names FILES_n and the marker is removed.
// Where that cannot be done, the marker stays for the next run.
void RESTORE_CATALOGUE();

}  // namespace tallydex
