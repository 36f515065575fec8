// What every keyed operation does before and after its probe: locks, a
// current index handle, the table size.
#include "platform/dos/dos.h"
#include "platform/dos/file_cache.h"
#include "store/internal.h"

namespace orda {

uint16_t table_size(int32_t index_length) {
  if (index_length < 2 * ORDA_SLOT_SIZE) return 0;
  return uint16_t(uint32_t(index_length) / ORDA_SLOT_SIZE - 1);
}

bool refresh_index(ORDA_FCB* fcb, int32_t* idx_length) {
  if (idx_length != nullptr) *idx_length = -1;
  // Only a store shared with other programs can have its index replaced
  // behind this control block's back; a handle lost by a failed swap is
  // reopened for any store.
  if (fcb->LAN_FLAG == 0 && fcb->IDX_HANDLE > 0) return true;
  // Under the data lock no other program swaps the index, so a handle that
  // still names the index file stays good for the whole operation, and so
  // does the length that the check sees. A swap renames the old index away
  // before the new one takes its name, so the host name the handle was
  // opened by, looked at again, tells a replaced index without resolving
  // the store's DOS path. Anything but a sure yes reopens.
  if (fcb->IDX_HANDLE > 0 && dos::still_named(fcb->IDX_HANDLE, idx_length) == 1) return true;
  if (idx_length != nullptr) *idx_length = -1;
  char path[80];
  if (!store_path(fcb, "IDX", path)) return false;
  int handle = dos::open(path, uint8_t(O_MODE(dos::kOpenReadWrite)));
  if (handle <= 0) return false;
  switch_index_handle(fcb, int16_t(handle));
  return true;
}

void switch_index_handle(ORDA_FCB* fcb, int16_t handle) {
  forget_mapped_index(fcb);
  if (fcb->IDX_HANDLE > 0) {
    UNLOCK_IDX(fcb);
    dos::close(fcb->IDX_HANDLE);
  }
  // Whatever the old handle held went with it.
  fcb->IDX_LOCKED = 0;
  fcb->IDX_HANDLE = handle;
}

bool begin_keyed(ORDA_FCB* fcb, int32_t* dat_length) {
  if (LOCK_DAT(fcb, 0, fcb->REC_LEN) != 0) {
    fail(fcb, kFailLock);
    return false;
  }
  int32_t named_length;
  if (!refresh_index(fcb, &named_length)) {
    fail(fcb, kFailIo, dos::last_error());
    UNLOCK_DAT(fcb);
    return false;
  }
  if (LOCK_IDX(fcb, 0, ORDA_SLOT_SIZE) != 0) {
    fail(fcb, kFailLock);
    UNLOCK_DAT(fcb);
    return false;
  }
  const ORDA_MEMO* m = use_memo(fcb);
  int32_t length = m != nullptr ? m->idx_length
                   : named_length >= 0 ? named_length
                                       : dos::length(fcb->IDX_HANDLE);
  HASH_MAX = table_size(length);
  // An index too short to hold a slot cannot be probed: a damaged store.
  bool usable = HASH_MAX != 0;
  if (usable && dat_length != nullptr) {
    *dat_length = m != nullptr ? m->dat_length : dos::length(fcb->DAT_HANDLE);
    usable = *dat_length >= 0;
  }
  if (!usable) {
    fail(fcb, kFailIo, dos::kErrReadFault);
    end_keyed(fcb);
  }
  return usable;
}

void end_keyed(ORDA_FCB* fcb) {
  UNLOCK_IDX(fcb);
  UNLOCK_DAT(fcb);
}

}  // namespace orda
