// Rebuilding an index at its present size, dropping reclaimed slots.
#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

int16_t RE_ORG(ORDA_FCB* fcb, int16_t) {
  if (fcb->OPEN_FLAG == 0) return orda::fail(fcb, orda::kFailNotOpen);
  if (LOCK_DAT(fcb, 0, fcb->REC_LEN) != 0) return orda::fail(fcb, orda::kFailLock);
  if (!orda::refresh_index(fcb)) {
    orda::fail(fcb, orda::kFailIo, dos::last_error());
    UNLOCK_DAT(fcb);
    return ORDA_FAIL;
  }
  ORDA_SLASHER(fcb);
  orda::use_memo(fcb);
  uint16_t size = orda::table_size(orda::index_length(fcb));
  if (size == 0) {
    orda::fail(fcb, orda::kFailIo, dos::kErrReadFault);
    UNLOCK_DAT(fcb);
    return ORDA_FAIL;
  }
  // The reorganisation succeeds even when it keeps the old index; only
  // swap_error tells.
  fcb->swap_error = orda::rebuild_index(fcb, size, size);
  UNLOCK_DAT(fcb);
  return ORDA_OK;
}

}  // namespace orda
