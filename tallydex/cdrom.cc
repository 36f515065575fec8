/*
 * Reads the old data files in turn and adds their marked records to the database of the same
 * number, whose own REC_BUF serves as the read buffer. A refused record is skipped unless the
 * refusal ends the run, the one case that returns false.
 */
#include "tallydex/cdrom.h"

#include <cstdio>

#include "platform/dos/dos.h"

using namespace orda;

namespace tallydex {

bool GET_CDROM_RECORDS(ORDA_FCB* const db_fcb[kDatabases], uint32_t db_count[kDatabases],
                       const char* const* prefixes) {
  for (int n = 0; n < kDatabases; ++n) {
    char name[128];
    database_path(name, sizeof name, LAN_PATH, prefixes != nullptr ? prefixes[n] : "O", n, "CTL");
    const int h = dos::open(name, dos::kOpenRead | dos::kDenyNone);
    if (h < 0) return true;
    ORDA_FCB* block = db_fcb[n];
    uint8_t* rec = block->REC_BUF;
    const int32_t length = dos::length(h);
    bool carry_on = true;
    // Starts past the header and takes whole records only: in a file of 300 bytes the record at
    // 112 is read, and the 76 bytes from 224 are left.
    for (int32_t at = FILE_REC_LEN; length - at >= FILE_REC_LEN; at += FILE_REC_LEN) {
      SEEKFILE(static_cast<int16_t>(h), at, 0);
      if (READFILE(static_cast<int16_t>(h), rec, FILE_REC_LEN) != FILE_REC_LEN) break;
      if (rec[REC_CDROM] == 0) continue;
      // Fields read from disk are printed no further than their own width.
      const char* path = reinterpret_cast<const char*>(rec + REC_DIR_PATH);
      const char* file = reinterpret_cast<const char*>(rec + REC_FILE_NAME);
      if (ADD_RECORD(block, &db_count[n]) != 0) {
        const Refusal why = refusal_of(n, block);
        if (why == Refusal::kDuplicate)
          printf("\nCDROM: Unable to add %.60s%.30s to database.", path, file);
        carry_on = why != Refusal::kRunEnds;
        // Leaves by break, not return, so that the handle is closed first.
        if (!carry_on) break;
        continue;
      }
      if (++FILE_COUNTER % FILE_COUNTER_MAX == 0)
        printf("\n%5ld:  %.60s%.30s", static_cast<long>(FILE_COUNTER), path, file);
    }
    dos::close(h);
    if (!carry_on) return false;
  }
  return true;
}

}  // namespace tallydex
