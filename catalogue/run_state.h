// Which files hold TALLYDEX's last complete catalogue in a database
// directory, read from the run's lock and marker (tallydex/catalogue.h).
// The marker is removed when a run finishes. One that is left while no run
// holds the lock, naming a database set aside or being renamed, belongs to
// a run that did not finish; the next run puts the last complete catalogue
// back. Reading this renames nothing.
#pragma once

#include <string>

#include "tallydex/catalogue.h"

namespace catalogue {

enum class RunState {
  kFinished,    // no run at work, none unfinished: FILES_n is the catalogue
  kUnfinished,  // the last run did not finish (a marker naming files set aside, no lock)
  kRunning,     // a run holds TALLYDEX.LCK and is rebuilding the catalogue
};

struct CatalogueFiles {
  RunState state = RunState::kFinished;
  std::string marker;  // TALLYDEX.RUN's bytes, "" without one
  // The DOS paths of each database's data and index file.
  std::string ctl[tallydex::kDatabases], idx[tallydex::kDatabases];
  // Whether they are the plain FILES_n files.
  bool plain = true;
};

// The state of the directory (a DOS path ending in a backslash, or "") and
// its last complete catalogue by the marker's rule.
CatalogueFiles last_complete_catalogue(const std::string& dos_dir);
// The state, and the previous run's catalogue OFILES_n (which is kept only
// while no run is at work or unfinished).
CatalogueFiles previous_catalogue(const std::string& dos_dir);

// What the state means for a listing of the catalogue, for standard error
// ("" when finished): host_dir names the directory.
std::string run_state_note(const CatalogueFiles& files, const std::string& host_dir);

}  // namespace catalogue
