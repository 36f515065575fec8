// The five databases FILES_0..FILES_4 in LAN_PATH: set aside, created,
// filled directory by directory, counted and closed.
#pragma once

#include <cstdint>

#include "store/orda.h"
#include "tallydex/filerec.h"

namespace tallydex {

// Moves directory + name.extension aside as O + name.extension, deleting a
// backup of that name first. The REN command is printed and carried out.
// Returns the DOS error of a rename that failed, else 0.
uint16_t BACKUP_FILE(const char* directory, const char* name, const char* extension);

// Sets the old databases aside and creates the five new ones, each with an
// all-zero header record. Returns 0, or 1 after the error message when a
// database cannot be set aside or created (those created so far are
// closed again; putting the old ones back is the caller's).
int create_databases(orda::ORDA_FCB* db_fcb[kDatabases], uint32_t db_count[kDatabases]);

// Processes every directory of the list in order; in CD mode the CD-ROM
// directories are announced but not read. False, at once, when an add
// failed for a reason that ends the run.
bool process_directories(bool cd_mode, orda::ORDA_FCB* const db_fcb[kDatabases],
                         uint32_t db_count[kDatabases]);

void print_totals();

// Writes what the databases hold back in memory to their files. 0, or 1
// when a write failed (reported).
int flush_databases(orda::ORDA_FCB* const db_fcb[kDatabases]);

// Writes each database's count into its header record, closes and releases
// it. Empty slots of the table are passed over. 0, or 1 when a database
// could not be finished (reported; the rest are left for discard_databases).
int close_databases(orda::ORDA_FCB* db_fcb[kDatabases], const uint32_t db_count[kDatabases]);

// Closes and releases the databases of a run that failed, leaving their
// header records as they are.
void discard_databases(orda::ORDA_FCB* db_fcb[kDatabases]);

}  // namespace tallydex
