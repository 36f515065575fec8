// Deferred writes: an unshared store whose host rebuilds it whole, and keeps
// the set it replaces until the new one is complete, may have its writes
// held in memory and written in large blocks.
#include <cstdlib>

#include "platform/dos/dos.h"
#include "store/internal.h"

int16_t ORDA_DEFER_WRITES(ORDA_FCB* fcb) {
  orda::clear_failure();
  if (fcb->OPEN_FLAG == 0) return orda::fail(ORDA_FAIL_NOT_OPEN);
  // Stations sharing a store must see every write under the locks.
  if (fcb->LAN_FLAG != 0) return orda::fail(ORDA_FAIL_LOCK);
  if (fcb->MEMO == nullptr) {
    fcb->MEMO = static_cast<ORDA_MEMO*>(std::calloc(1, sizeof(ORDA_MEMO)));
    if (fcb->MEMO == nullptr) return orda::fail(ORDA_FAIL_IO, dos::kErrGeneralFailure);
  }
  fcb->MEMO->deferred = true;
  fcb->MEMO->flush_failed = false;
  fcb->MEMO->flush_error = 0;
  return ORDA_OK;
}

int16_t ORDA_FLUSH(ORDA_FCB* fcb) {
  orda::clear_failure();
  if (fcb->OPEN_FLAG == 0) return orda::fail(ORDA_FAIL_NOT_OPEN);
  if (!orda::flush_deferred(fcb)) return orda::fail(ORDA_FAIL_IO, fcb->MEMO->flush_error);
  return ORDA_OK;
}
