// Marking records deleted and live again.
#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

// Finds KEY in a text-key store; on a find the record is in REC_BUF and its
// slot in SLOT_BUF, with DAT_POS and IDX_POS on them. Locks are held on
// success (found or not) and must be released with end_keyed.
bool find_for_update(ORDA_FCB* fcb, bool* found) {
  if (fcb->OPEN_FLAG == 0) {
    orda::fail(fcb, orda::kFailNotOpen);
    return false;
  }
  if (fcb->KEY_TYPE != 0) return false;
  if (!orda::begin_keyed(fcb)) return false;
  HASH_CRC = CRC_CALC(fcb);
  *found = ORDA_SEARCH(fcb, fcb->REC_BUF, fcb->SLOT_BUF, 0, 0) != 0;
  return true;
}

}  // namespace

int16_t ORDA_DELETE(ORDA_FCB* fcb, int16_t) {
  bool found = false;
  if (!find_for_update(fcb, &found)) return ORDA_FAIL;
  int16_t result = ORDA_FAIL;
  if (found && fcb->REC_BUF[ORDA_REC_PROTECT] != 0) {
    result = ORDA_PROTECTED;
  } else if (found) {
    fcb->REC_BUF[ORDA_REC_DELETED] = 1;
    fcb->SLOT_BUF[ORDA_SLOT_DELETED] = 1;
    // The record is marked first: a store left between the two writes shows
    // a deleted record under a live slot, which a read reports as deleted.
    if (orda::write_data(fcb, fcb->DAT_POS, fcb->REC_BUF, fcb->REC_LEN) &&
        orda::write_index(fcb, fcb->IDX_POS, fcb->SLOT_BUF, ORDA_SLOT_SIZE)) {
      result = ORDA_OK;
    } else {
      orda::fail_io(fcb, dos::kErrWriteFault);
    }
  }
  orda::end_keyed(fcb);
  return result;
}

int16_t ORDA_UNDELETE(ORDA_FCB* fcb, int16_t) {
  bool found = false;
  if (!find_for_update(fcb, &found)) return ORDA_FAIL;
  int16_t result = ORDA_FAIL;
  if (found) {
    bool ok = true;
    if (fcb->REC_BUF[ORDA_REC_DELETED] != 0) {
      fcb->REC_BUF[ORDA_REC_DELETED] = 0;
      ok = orda::write_data(fcb, fcb->DAT_POS, fcb->REC_BUF, fcb->REC_LEN);
    }
    if (ok && fcb->SLOT_BUF[ORDA_SLOT_DELETED] != 0) {
      fcb->SLOT_BUF[ORDA_SLOT_DELETED] = 0;
      ok = orda::write_index(fcb, fcb->IDX_POS, fcb->SLOT_BUF, ORDA_SLOT_SIZE);
    }
    result = ok ? int16_t(ORDA_OK) : orda::fail_io(fcb, dos::kErrWriteFault);
  }
  orda::end_keyed(fcb);
  return result;
}

}  // namespace orda
