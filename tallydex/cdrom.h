// CD mode: the records of CD-ROM directories taken over from the previous
// run's databases instead of scanning the discs again.
#pragma once

#include <cstdint>

#include "store/orda.h"
#include "tallydex/filerec.h"

namespace tallydex {

// Copies every record with the CD-ROM mark from LAN_PATH + OFILES_n.CTL into
// database n, n = 0..4; stops silently at the first old file that cannot be
// opened. False when an add failed for a reason that ends the run. prefixes,
// when given, name the files read instead of "O" (the check of a run reads
// the catalogue that the run would set aside).
bool GET_CDROM_RECORDS(orda::ORDA_FCB* const db_fcb[kDatabases], uint32_t db_count[kDatabases],
                       const char* const* prefixes = nullptr);

}  // namespace tallydex
