// A run that does not finish never costs the catalogue: while a run is at
// work, its marker (catalogue.h) records which files hold each database's
// last complete set. The marker is made before the first rename, claiming
// 'R' for every database, and removed after the last database is closed. A
// run that finds it (the last one was killed), or a run that fails, puts
// the complete sets back under the names FILES_n first, so that what
// callers see is the last complete catalogue and the next run rotates and
// carries over exactly as after a finished run.
//
// The same holds after a power cut, which keeps the directory's renames
// and deletions in their order but may lose any of them, and any write,
// since the directory or the file was last committed: every state the
// marker records is committed before the directory steps it describes can
// reach the disk, and the directory steps it depends on are committed
// before it is written. A run's exit code 0 comes after the new catalogue
// and the marker's removal are committed.
#pragma once

#include "tallydex/catalogue.h"

namespace tallydex {

// Before anything is renamed: restores what an unfinished run left (a
// marker that names no database set aside or being renamed restores
// nothing), deletes the backups of the run before (OFILES_n), then makes
// the marker with every database in the state 'R'. 0, or 1 when the run must end (reported
// on standard error). Where no marker can be made because the directory
// refuses new files, the run goes on: it can rename and create nothing
// there either.
int BEGIN_ROTATION();
// Records database n's state, in the marker (committed) and in memory; the
// directory steps before it are committed first. 0, or -1 when the marker
// cannot be written (reported); the run must then end.
int MARK_DATABASE(int n, char state);
// Whether the files of database n are all set aside (neither FILES_n file
// is left), so that the state 'O' holds.
bool DATABASE_SET_ASIDE(int n);
// After the last database is closed: the run is complete once the marker's
// removal is committed. 0, or 1 when that failed (reported). A marker that
// cannot be deleted is rewritten to name every database complete under
// FILES_n, so that the next run keeps this catalogue.
int END_ROTATION();
// A failed run, after its databases are closed: the last complete
// catalogue goes back under the names FILES_n and the marker is removed.
// Where that cannot be done, the marker stays for the next run.
void RESTORE_CATALOGUE();

}  // namespace tallydex
