// FILE_REC, the 112-byte record of the five databases, and the adding of
// one listed file to the catalogue.
#pragma once

#include <cstdint>

#include "store/orda.h"
#include "tallydex/dirtable.h"

namespace tallydex {

// Byte offsets of FILE_REC (little-endian, nothing aligned).
enum : int {
  REC_DELETED = 0,
  REC_FILE_NAME = 1,     // 31 bytes, zero-terminated, the key
  REC_DIR_PATH = 32,     // 61 bytes, zero-terminated
  REC_FILE_SIZE = 93,    // 32-bit
  REC_FILE_MONTH = 97,
  REC_FILE_DAY = 98,
  REC_FILE_YEAR = 99,    // 16-bit
  REC_PRIVEL_BITS = 101, // 8 bytes
  REC_ORIGIN = 109,      // 0 disk, 7 listing line
  REC_CDROM = 110,
  REC_DC4_MARK = 111,
  FILE_REC_LEN = 112,
  // Record 0, the header: records offered to the database during the run.
  REC_FILE_COUNT = 93,
};

enum : uint8_t { ORIGIN_DISK = 0, ORIGIN_LISTING = 7 };

constexpr int kDatabases = 5;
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
