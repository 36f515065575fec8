/*
 * Works out which files make up a catalogue from two things in the database directory: the
 * marker's bytes, one state per database, and whether another process holds the run lock. Both
 * lookups start from state_of, which fills in the marker and the run state, and then build the CTL
 * and IDX paths for each database. The note turns the same result into a message. Files are only
 * opened for reading here, and a new call is needed to see a later state.
 */
#include "catalogue/run_state.h"

#include "platform/dos/dos.h"
#include "store/orda.h"
#include "tallydex/catalogue.h"

using namespace orda;

namespace catalogue {

namespace {

bool exists(const std::string& path) { return FEXIST(path.c_str()) != 0; }

// Whether another process holds the run's lock; opened read-only and only
// asked, never taken, so a run starting meanwhile is not turned away.
bool run_lock_held(const std::string& dos_dir) {
  const int h = dos::open((dos_dir + tallydex::kRunLockName).c_str(), dos::kOpenRead | dos::kDenyNone);
  // No lock file that can be opened counts as no run at work.
  if (h < 0) return false;
  const bool held = dos::held_elsewhere(h, 0, 1) == 1;
  dos::close(h);
  return held;
}

// An unreadable or empty marker leaves files.marker empty, which later reads as every database
// kept.
CatalogueFiles state_of(const std::string& dos_dir) {
  CatalogueFiles files;
  const int h = dos::open((dos_dir + tallydex::kRunMarkerName).c_str(), dos::kOpenRead | dos::kDenyNone);
  bool marked = false;
  if (h >= 0) {
    char bytes[tallydex::kDatabases];
    const int32_t got = dos::read(h, bytes, sizeof bytes);
    dos::close(h);
    marked = true;
    if (got > 0) files.marker.assign(bytes, static_cast<size_t>(got));
  }
  // A marker that names no database set aside or being renamed is one a
  // run could not delete after its catalogue was complete (or one made
  // before anything was renamed): FILES_n is the catalogue.
  const char moving[] = {tallydex::ROTATE_RENAMING, tallydex::ROTATE_SET_ASIDE, '\0'};
  const bool set_aside = files.marker.find_first_of(moving) != std::string::npos;
  // The lock outranks the marker: while a run is at work its marker may name files set aside
  // without the run being unfinished.
  if (run_lock_held(dos_dir)) {
    files.state = RunState::kRunning;
  } else if (marked && set_aside) {
    files.state = RunState::kUnfinished;
  }
  return files;
}

// For example, "D:\DB\", prefix "O", 2 and "CTL" give D:\DB\OFILES_2.CTL.
std::string file(const std::string& dos_dir, const char* prefix, int n, const char* ext) {
  char name[16];
  tallydex::database_name(name, sizeof name, prefix, n);
  return dos_dir + name + "." + ext;
}

}  // namespace

CatalogueFiles last_complete_catalogue(const std::string& dos_dir) {
  CatalogueFiles files = state_of(dos_dir);
  for (int n = 0; n < tallydex::kDatabases; ++n) {
    // A marker shorter than the number of databases says nothing about the rest, so those count as
    // kept.
    const char state =
        n < static_cast<int>(files.marker.size()) ? files.marker[n] : static_cast<char>(tallydex::ROTATE_KEPT);
    for (const char* ext : {"CTL", "IDX"}) {
      std::string path = file(dos_dir, "", n, ext);
      // In the renaming state the two files are judged one by one, since CTL may already have
      // moved to its O name while IDX has not. A pair can therefore mix both prefixes, and one
      // such file is enough to clear plain.
      if (state == tallydex::ROTATE_SET_ASIDE || (state == tallydex::ROTATE_RENAMING && !exists(path))) {
        path = file(dos_dir, "O", n, ext);
        files.plain = false;
      }
      (ext[0] == 'C' ? files.ctl : files.idx)[n] = path;
    }
  }
  return files;
}

// The O paths are filled in without checking that the files exist.
CatalogueFiles previous_catalogue(const std::string& dos_dir) {
  CatalogueFiles files = state_of(dos_dir);
  files.plain = false;
  for (int n = 0; n < tallydex::kDatabases; ++n) {
    files.ctl[n] = file(dos_dir, "O", n, "CTL");
    files.idx[n] = file(dos_dir, "O", n, "IDX");
  }
  return files;
}

std::string run_state_note(const CatalogueFiles& files, const std::string& host_dir) {
  switch (files.state) {
    case RunState::kFinished:
      return "";
    case RunState::kRunning:
      return "a TALLYDEX run is rebuilding the catalogue in " + host_dir + "; this is the last complete one";
    case RunState::kUnfinished:
      break;
  }
  return "the last TALLYDEX run in " + host_dir + " did not finish (TALLYDEX.RUN reads \"" + files.marker +
         "\"); this is the last complete catalogue, which the next run puts back under the names FILES_n";
}

}  // namespace catalogue
