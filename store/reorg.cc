// Rebuilding an index at its present size, dropping reclaimed slots.
#include "platform/dos/dos.h"
#include "store/internal.h"

int16_t RE_ORG(ORDA_FCB* fcb, int16_t) {
  if (fcb->OPEN_FLAG == 0) return orda::fail(ORDA_FAIL_NOT_OPEN);
  if (LOCK_DAT(fcb, 0, fcb->REC_LEN) != 0) return orda::fail(ORDA_FAIL_LOCK);
  if (!orda::refresh_index(fcb)) {
    orda::fail(ORDA_FAIL_IO, dos::last_error());
    UNLOCK_DAT(fcb);
    return ORDA_FAIL;
  }
  ORDA_SLASHER(fcb);
  orda::use_memo(fcb);
  uint16_t size = orda::table_size(orda::index_length(fcb));
  if (size == 0) {
    orda::fail(ORDA_FAIL_IO, dos::kErrReadFault);
    UNLOCK_DAT(fcb);
    return ORDA_FAIL;
  }
  orda::rebuild_index(fcb, size, size);
  UNLOCK_DAT(fcb);
  return ORDA_OK;
}
