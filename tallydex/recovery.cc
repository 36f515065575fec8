#include "tallydex/recovery.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "store/orda.h"
#include "tallydex/diag.h"
#include "tallydex/filerec.h"

using namespace orda;

namespace tallydex {

namespace {

char g_state[kDatabases];
int g_marker = -1;  // handle of the marker; -1 while the run goes unmarked

void marker_path(char* path, size_t size) { snprintf(path, size, "%s%s", LAN_PATH, kRunMarkerName); }

void db_path(char* path, size_t size, const char* prefix, int n, const char* ext) {
  database_path(path, size, LAN_PATH, prefix, n, ext);
}

bool gone_or_removed(const char* path) {
  if (!FEXIST(path)) return true;
  if (dos::unlink(path) == 0) return true;
  DIAG("cannot delete %s: %s", HOST_NAME(path).c_str(), dos::reason(dos::last_error()));
  return false;
}

const char* const kExts[] = {"CTL", "IDX"};

// The marker write or commit that failed; a short write leaves no error,
// and means the disk is full.
void report_marker_write() {
  const uint16_t e = dos::last_error();
  char path[128];
  marker_path(path, sizeof path);
  DIAG("cannot write %s: %s", HOST_NAME(path).c_str(),
       dos::reason(e == dos::kErrNone ? uint16_t{dos::kErrDiskFull} : e));
}

// The directory's renames and deletions so far, on the disk.
bool commit_directory() {
  if (commit_dir(LAN_PATH) == 0) return true;
  DIAG("cannot write the names in %s to the disk: %s",
       HOST_NAME(LAN_PATH[0] ? LAN_PATH : ".").c_str(), dos::reason(dos::last_error()));
  return false;
}

// Writes count states from database first on into the marker and commits
// them, after the directory steps they describe (unless the marker itself
// was made after them, which keeps its name from the disk until they are
// there). 0, or -1 (reported).
int write_marks(int first, int count, bool after_directory = true) {
  if (g_marker < 0) return 0;
  if (after_directory && !commit_directory()) return -1;
  if (dos::seek(g_marker, first, dos::kSeekSet) == first &&
      dos::write(g_marker, g_state + first, uint16_t(count)) == count && commit_file(int16_t(g_marker)) == 0)
    return 0;
  report_marker_write();
  return -1;
}

// Brings every database back to the state 'F'; false when a step fails
// (reported), with the marker still telling how far it got. The states
// 'F' reached are not written: 'R' names the same files once the renames
// back are done, and both callers go on to replace or remove the marker.
bool put_back() {
  bool any_set_aside = false;
  for (int n = 0; n < kDatabases; ++n) {
    if (g_state[n] != ROTATE_SET_ASIDE) continue;
    for (const char* ext : kExts) {
      char files[128];
      db_path(files, sizeof files, "", n, ext);
      if (!gone_or_removed(files)) return false;
    }
    g_state[n] = ROTATE_RENAMING;
    any_set_aside = true;
  }
  // One write for every database whose unfinished files are gone.
  if (any_set_aside && write_marks(0, kDatabases) != 0) return false;
  for (int n = 0; n < kDatabases; ++n) {
    if (g_state[n] != ROTATE_RENAMING) continue;
    for (const char* ext : kExts) {
      char files[128];
      char old[128];
      db_path(files, sizeof files, "", n, ext);
      db_path(old, sizeof old, "O", n, ext);
      if (FEXIST(files) || !FEXIST(old)) continue;
      if (dos::rename(old, files) != 0) {
        DIAG("cannot rename %s to %s: %s", HOST_NAME(old).c_str(), HOST_NAME(files).c_str(),
             dos::reason(dos::last_error()));
        return false;
      }
    }
    g_state[n] = ROTATE_KEPT;
  }
  return true;
}

// Deletes the backups of the run before; false when one stays (reported).
bool delete_backups() {
  for (int n = 0; n < kDatabases; ++n) {
    for (const char* ext : kExts) {
      char old[128];
      db_path(old, sizeof old, "O", n, ext);
      if (!gone_or_removed(old)) return false;
    }
  }
  return true;
}

// False when the marker stays (reported).
bool remove_marker() {
  char path[128];
  marker_path(path, sizeof path);
  if (g_marker >= 0) dos::close(g_marker);
  g_marker = -1;
  return gone_or_removed(path);
}

// Whether the marker read names a database set aside or being renamed: a
// run that did not finish, whose last complete catalogue is to be put back.
bool names_unfinished(const char* found, int32_t got) {
  for (int32_t i = 0; i < got; ++i)
    if (found[i] == ROTATE_RENAMING || found[i] == ROTATE_SET_ASIDE) return true;
  return false;
}

}  // namespace

int BEGIN_ROTATION() {
  char path[128];
  marker_path(path, sizeof path);
  memset(g_state, ROTATE_KEPT, sizeof g_state);
  g_marker = dos::open(path, dos::kOpenReadWrite | dos::kDenyNone);
  if (g_marker >= 0) {
    char found[kDatabases];
    const int32_t got = dos::read(g_marker, found, sizeof found);
    for (int32_t i = 0; i < got; ++i)
      if (found[i] == ROTATE_RENAMING || found[i] == ROTATE_SET_ASIDE) g_state[i] = found[i];
    if (!put_back()) {
      DIAG("the last run did not finish and its complete catalogue could not be put back;"
           " nothing more was changed");
      dos::close(g_marker);
      g_marker = -1;
      return 1;
    }
    // A marker that names nothing set aside was left by a run that had
    // not renamed anything yet, or whose catalogue was complete but whose
    // marker could not be deleted: FILES_n is the last complete catalogue.
    if (names_unfinished(found, got))
      DIAG("the last run did not finish: its last complete catalogue was put back first");
    else
      DIAG("the last run left %s behind; it names no database set aside, so the catalogue"
           " in FILES_n is kept", HOST_NAME(path).c_str());
  }
  // The backups of the run before go first: from the claim below on, a
  // file that is not under FILES_n is under OFILES_n.
  if (!delete_backups()) {
    if (g_marker >= 0) dos::close(g_marker);
    g_marker = -1;
    return 1;
  }
  const bool made_now = g_marker < 0;
  if (made_now) {
    g_marker = dos::create_new(path);
    if (g_marker < 0) {
      const uint16_t e = dos::last_error();
      if (e == dos::kErrAccessDenied || e == dos::kErrPathNotFound) return 0;
      DIAG("cannot create %s: %s", HOST_NAME(path).c_str(), dos::reason(e));
      return 1;
    }
  }
  memset(g_state, ROTATE_RENAMING, sizeof g_state);
  // All five bytes, so that later marks overwrite space already held. A
  // marker made after the deletions reaches the disk only after them.
  if (write_marks(0, kDatabases, !made_now) != 0) {
    remove_marker();
    return 1;
  }
  return 0;
}

int MARK_DATABASE(int n, char state) {
  g_state[n] = state;
  return write_marks(n, 1);
}

bool DATABASE_SET_ASIDE(int n) {
  char path[128];
  db_path(path, sizeof path, "", n, "CTL");
  if (FEXIST(path)) return false;
  db_path(path, sizeof path, "", n, "IDX");
  return !FEXIST(path);
}

int END_ROTATION() {
  if (remove_marker()) {
    if (commit_directory()) return 0;
    DIAG("the new catalogue is complete, but after a power cut the next run may put the last one back");
    return 1;
  }
  // The marker stays: it must say that every database is complete under
  // FILES_n, or the next run would put the older catalogue back.
  char path[128];
  marker_path(path, sizeof path);
  g_marker = dos::open(path, dos::kOpenReadWrite | dos::kDenyNone);
  memset(g_state, ROTATE_KEPT, sizeof g_state);
  if (g_marker < 0 || write_marks(0, kDatabases) != 0) {
    if (g_marker < 0) report_marker_write();
    DIAG("the new catalogue is complete, but the next run will put the last one back");
  } else {
    DIAG("the new catalogue is complete and stays: %s now says so, and the next run takes it over",
         HOST_NAME(path).c_str());
  }
  if (g_marker >= 0) dos::close(g_marker);
  g_marker = -1;
  return 1;
}

void RESTORE_CATALOGUE() {
  if (put_back()) {
    remove_marker();
    return;
  }
  DIAG("the last complete catalogue stays under the names OFILES_n; the next run puts it back");
  if (g_marker >= 0) dos::close(g_marker);
  g_marker = -1;
}

}  // namespace tallydex
