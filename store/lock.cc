// The two region locks that keep stations sharing a store apart.
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "store/orda.h"

namespace {
// A conflict lasts as long as another station's operation, usually well
// under a millisecond: the waits start short and double up to a limit, so a
// released lock is taken within that limit, and the store gives up once
// the waits add up to twenty seconds.
constexpr uint32_t kFirstWaitMs = 1;
constexpr uint32_t kLongestWaitMs = 32;
constexpr uint32_t kGiveUpMs = 20000;
}  // namespace

int16_t GEN_LOCKER(int16_t handle, uint32_t start, uint32_t length, int16_t op) {
  uint32_t waited = 0;
  uint32_t wait = kFirstWaitMs;
  for (;;) {
    if (dos::lock(handle, start, length, op) == 0) return 0;
    // Only lock and sharing conflicts go away by waiting for the holder.
    if (dos::extended_error().action > 2 || waited >= kGiveUpMs) return -1;
    const uint32_t pause = wait < kGiveUpMs - waited ? wait : kGiveUpMs - waited;
    clk::delay_ms(pause);
    waited += pause;
    wait = wait * 2 < kLongestWaitMs ? wait * 2 : kLongestWaitMs;
  }
}

int16_t LOCK_G(int16_t handle, uint32_t start, uint32_t length) {
  return GEN_LOCKER(handle, start, length, 0);
}

int16_t UNLOCK_G(int16_t handle, uint32_t start, uint32_t length) {
  return GEN_LOCKER(handle, start, length, 1);
}

namespace {

// One of the control block's two lock regions: the handle it is taken
// through and its bookkeeping fields.
struct Region {
  int16_t handle;
  int16_t& locked;
  int32_t& start;
  int32_t& length;
};

Region data_region(ORDA_FCB* fcb) {
  return {fcb->DAT_HANDLE, fcb->DAT_LOCKED, fcb->DAT_LOCK_START, fcb->DAT_LOCK_LEN};
}

Region index_region(ORDA_FCB* fcb) {
  return {fcb->IDX_HANDLE, fcb->IDX_LOCKED, fcb->IDX_LOCK_START, fcb->IDX_LOCK_LEN};
}

void unlock_region(Region r) {
  if (r.locked != 0 && UNLOCK_G(r.handle, uint32_t(r.start), uint32_t(r.length)) == 0) {
    r.locked = 0;
  }
}

// A region is marked held only once granted: an operation that goes on
// without its lock could overwrite another station's update. It stays
// marked until an unlock succeeds (or its handle closes), so a region whose
// unlock failed is not locked a second time through the same handle, which
// DOS would refuse.
int16_t lock_region(const ORDA_FCB* fcb, Region r, int32_t start, int32_t length) {
  if (fcb->LAN_FLAG == 0) return 0;
  if (r.locked != 0) {
    if (r.start == start && r.length == length) return 0;
    unlock_region(r);
    if (r.locked != 0) return -1;
  }
  r.start = start;
  r.length = length;
  // Stations sharing a store lock nothing but its two header regions, each
  // a semaphore over its whole file.
  dos::set_guard_region(r.handle, uint32_t(start), uint32_t(length));
  if (LOCK_G(r.handle, uint32_t(start), uint32_t(length)) != 0) return -1;
  r.locked = 1;
  return 0;
}

}  // namespace

int16_t LOCK_DAT(ORDA_FCB* fcb, int32_t start, int32_t length) {
  return lock_region(fcb, data_region(fcb), start, length);
}

void UNLOCK_DAT(ORDA_FCB* fcb) { unlock_region(data_region(fcb)); }

int16_t LOCK_IDX(ORDA_FCB* fcb, int32_t start, int32_t length) {
  return lock_region(fcb, index_region(fcb), start, length);
}

void UNLOCK_IDX(ORDA_FCB* fcb) { unlock_region(index_region(fcb)); }
