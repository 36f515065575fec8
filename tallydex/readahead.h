// Reading directories ahead: while the main thread adds the files of one
// directory of the list, worker threads take the directory searches of the
// next few, which the directory cache then loads as they are. The adds,
// their order and all output stay exactly those of a run without workers.
#pragma once

#include <memory>

#include "platform/dos/dos.h"
#include "tallydex/dirtable.h"

// Starts the workers for a pass over the directory list (CD-ROM entries
// left out in CD mode): one fewer than the cores the process may use, none
// on one core, none when the host cannot serve several threads (the fault
// double of the tests) or no thread can be started.
void START_READ_AHEAD(bool cd_mode);
// Stops and joins the workers and drops what they read.
void STOP_READ_AHEAD();
// The directory search of the entry's directory, taken ahead, when there is
// one for the path the entry names now; nullptr when the search is to be
// made in-line. Called for each entry in list order; it also hands the
// searches of the next directories to the workers.
std::unique_ptr<dos::SearchSnapshot> READ_AHEAD_TAKE(const FD_ENTRY* entry);
// Workers the last START_READ_AHEAD started.
int READ_AHEAD_WORKERS();
