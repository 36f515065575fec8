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

// Brings every database back to the state 'F'; false when a step fails
// (reported), with the marker still telling how far it got.
bool put_back() {
  static const char* const kExts[] = {"CTL", "IDX"};
  for (int n = 0; n < kDatabases; ++n) {
    char files[128];
    char old[128];
    if (g_state[n] == ROTATE_SET_ASIDE) {
      for (const char* ext : kExts) {
        db_path(files, sizeof files, "", n, ext);
        if (!gone_or_removed(files)) return false;
      }
      if (MARK_DATABASE(n, ROTATE_RENAMING) != 0) return false;
    }
    if (g_state[n] == ROTATE_RENAMING) {
      for (const char* ext : kExts) {
        db_path(files, sizeof files, "", n, ext);
        db_path(old, sizeof old, "O", n, ext);
        if (FEXIST(files) || !FEXIST(old)) continue;
        if (dos::rename(old, files) != 0) {
          DIAG("cannot rename %s to %s: %s", HOST_NAME(old).c_str(), HOST_NAME(files).c_str(),
               dos::reason(dos::last_error()));
          return false;
        }
      }
      if (MARK_DATABASE(n, ROTATE_KEPT) != 0) return false;
    }
  }
  return true;
}

// The marker write that failed; a short write leaves no error, and means
// the disk is full.
void report_marker_write() {
  const uint16_t e = dos::last_error();
  char path[128];
  marker_path(path, sizeof path);
  DIAG("cannot write %s: %s", HOST_NAME(path).c_str(),
       dos::reason(e == dos::kErrNone ? uint16_t{dos::kErrDiskFull} : e));
}

void remove_marker() {
  char path[128];
  marker_path(path, sizeof path);
  if (g_marker >= 0) dos::close(g_marker);
  g_marker = -1;
  dos::unlink(path);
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
    DIAG("the last run did not finish: its last complete catalogue was put back first");
    return 0;
  }
  const uint16_t open_error = dos::last_error();
  if (open_error == dos::kErrFileNotFound) g_marker = dos::create_new(path);
  if (g_marker < 0) {
    const uint16_t e = open_error == dos::kErrFileNotFound ? dos::last_error() : open_error;
    if (e == dos::kErrAccessDenied || e == dos::kErrPathNotFound) return 0;
    DIAG("cannot create %s: %s", HOST_NAME(path).c_str(), dos::reason(e));
    return 1;
  }
  // All five bytes now, so that later marks overwrite space already held.
  if (dos::write(g_marker, g_state, sizeof g_state) != static_cast<int32_t>(sizeof g_state)) {
    report_marker_write();
    remove_marker();
    return 1;
  }
  return 0;
}

int MARK_DATABASE(int n, char state) {
  g_state[n] = state;
  if (g_marker < 0) return 0;
  if (dos::seek(g_marker, n, dos::kSeekSet) == n && dos::write(g_marker, &state, 1) == 1)
    return 0;
  report_marker_write();
  return -1;
}

bool DATABASE_SET_ASIDE(int n) {
  char path[128];
  db_path(path, sizeof path, "", n, "CTL");
  if (FEXIST(path)) return false;
  db_path(path, sizeof path, "", n, "IDX");
  return !FEXIST(path);
}

void END_ROTATION() { remove_marker(); }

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
