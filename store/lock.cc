// The two region locks that keep stations sharing a store apart.
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "store/orda.h"

namespace {
constexpr int kLockAttempts = 20;
}

int16_t GEN_LOCKER(int16_t handle, uint32_t start, uint32_t length, int16_t op) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (dos::lock(handle, start, length, op) == 0) return 0;
    // Only lock and sharing conflicts go away by waiting for the holder.
    if (dos::extended_error().action > 2) return -1;
    clk::sleep_s(1);
  }
  return -1;
}

int16_t LOCK_G(int16_t handle, uint32_t start, uint32_t length) {
  return GEN_LOCKER(handle, start, length, 0);
}

int16_t UNLOCK_G(int16_t handle, uint32_t start, uint32_t length) {
  return GEN_LOCKER(handle, start, length, 1);
}

// A region is marked held only once granted: an operation that goes on
// without its lock could overwrite another station's update. It stays
// marked until an unlock succeeds (or its handle closes), so a region whose
// unlock failed is not locked a second time through the same handle, which
// DOS would refuse.
int16_t LOCK_DAT(ORDA_FCB* fcb, int32_t start, int32_t length) {
  if (fcb->LAN_FLAG == 0) return 0;
  if (fcb->DAT_LOCKED != 0) {
    if (fcb->DAT_LOCK_START == start && fcb->DAT_LOCK_LEN == length) return 0;
    UNLOCK_DAT(fcb);
    if (fcb->DAT_LOCKED != 0) return -1;
  }
  fcb->DAT_LOCK_START = start;
  fcb->DAT_LOCK_LEN = length;
  if (LOCK_G(fcb->DAT_HANDLE, uint32_t(start), uint32_t(length)) != 0) return -1;
  fcb->DAT_LOCKED = 1;
  return 0;
}

void UNLOCK_DAT(ORDA_FCB* fcb) {
  if (fcb->DAT_LOCKED != 0 &&
      UNLOCK_G(fcb->DAT_HANDLE, uint32_t(fcb->DAT_LOCK_START), uint32_t(fcb->DAT_LOCK_LEN)) == 0) {
    fcb->DAT_LOCKED = 0;
  }
}

int16_t LOCK_IDX(ORDA_FCB* fcb, int32_t start, int32_t length) {
  if (fcb->LAN_FLAG == 0) return 0;
  if (fcb->IDX_LOCKED != 0) {
    if (fcb->IDX_LOCK_START == start && fcb->IDX_LOCK_LEN == length) return 0;
    UNLOCK_IDX(fcb);
    if (fcb->IDX_LOCKED != 0) return -1;
  }
  fcb->IDX_LOCK_START = start;
  fcb->IDX_LOCK_LEN = length;
  if (LOCK_G(fcb->IDX_HANDLE, uint32_t(start), uint32_t(length)) != 0) return -1;
  fcb->IDX_LOCKED = 1;
  return 0;
}

void UNLOCK_IDX(ORDA_FCB* fcb) {
  if (fcb->IDX_LOCKED != 0 &&
      UNLOCK_G(fcb->IDX_HANDLE, uint32_t(fcb->IDX_LOCK_START), uint32_t(fcb->IDX_LOCK_LEN)) == 0) {
    fcb->IDX_LOCKED = 0;
  }
}
