// The adding of one listed file to the catalogue (FILE_REC, the record, is
// in catalogue.h).
#pragma once

#include <cstdint>

#include "store/orda.h"
#include "tallydex/catalogue.h"
#include "tallydex/dirtable.h"

namespace tallydex {

constexpr int32_t FILE_COUNTER_MAX = 25;

// Records the store accepted, and records it refused while directories were
// processed.
extern int32_t FILE_COUNTER;
extern int32_t DUP_FILE_COUNT;
// Set while the directory's path comes from a listing's ;PATH line that
// lies on no mapped drive: its files are looked for nowhere on the host.
extern bool DIR_PATH_OFF_DRIVES;

// Database number 0..4 of an upper-case file name: a CRC-32 of the part
// before the first dot.
int FN_HASH(const char* name);

// Adds one file: name is the validated upper-case name, line its listing
// line cut to 79 characters. False when the store refused it for a reason
// that ends the run (reported on standard error; see refusal_of).
bool ADD_TALLYDEX(const char* name, const FD_ENTRY* entry, orda::ORDA_FCB* const db_fcb[kDatabases],
                  const char* line, uint32_t db_count[kDatabases], uint8_t cdrom,
                  uint8_t dc4_mark);

// Adds the record in REC_BUF of block under its FILE_NAME and counts it.
// Returns the store's result.
int16_t ADD_RECORD(orda::ORDA_FCB* block, uint32_t* count);
// When set, ADD_RECORD offers its records to this instead of the store, which
// answers as the store's add would (0, or -1 with the block's fail_reason):
// the check of a run reads everything through the run's own code and writes
// nothing.
extern int16_t (*add_instead)(orda::ORDA_FCB* block);

// Why ADD_RECORD refused a record for database n, read from the block's
// failure reasons: a duplicate, the one refusal the console reports (its
// caller does); a full store, reported on standard error once per database
// per run, and the run goes on; or any other failure (a write that failed,
// an index that could not grow), reported there, which ends the run.
enum class Refusal { kDuplicate, kFull, kRunEnds };
Refusal refusal_of(int n, const orda::ORDA_FCB* block);
// Clears the store-full reports, at the start of a run.
void RESET_ADD_OUTCOMES();

}  // namespace tallydex
