// The two region locks that keep stations sharing a store apart.
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_cache.h"
#include "store/orda.h"

namespace orda {

namespace {
// A conflict lasts as long as another station's operation, usually well
// under a millisecond: the waits start short and double up to a limit, so a
// released lock is taken within that limit, and the store gives up once
// the waits add up to twenty seconds (or what the control block says).
constexpr uint32_t kFirstWaitMs = 1;
constexpr uint32_t kLongestWaitMs = 32;

// Stations that take the data lock back to back would keep one that waits
// between attempts out for good. A station that has waited this long for
// the data lock announces itself on the turnstile, a lock on the last byte
// a 32-bit offset names in the data file (far past any record); while
// another station holds the turnstile, a station gives way instead of
// taking the data lock. The announced station tries again every 250 us at
// first, since the holder gives way within a few milliseconds, then every
// millisecond; long waiters still behind it try every 8 ms, waking the
// holder's processor seldom. The turnstile is let go once the data lock is
// taken, or on giving up. A station gives way for at most a second in all:
// a turnstile held longer belongs to a station that is stopped, not
// waiting, and must not keep the others out.
constexpr uint32_t kAnnounceAfterMs = 60;
constexpr uint32_t kTurnstile = 0xFFFFFFFFu;
constexpr uint32_t kQuickTryUs = 250;
constexpr int kQuickTries = 60;
constexpr uint32_t kLongWaiterWaitMs = 8;
constexpr uint64_t kLongestGiveWayUs = 1000000;

// A station looks at the turnstile before a first attempt at most once in
// this many milliseconds (per DOS handle): an announced station gets in
// within about that time, and a store that nobody waits for pays almost
// nothing for the look, while a queue of announced stations still leaves
// each holder a run of operations between hand-overs.
constexpr uint64_t kLookEveryMs = 8;
uint64_t g_turnstile_seen[256];  // the clock's millisecond plus one; 0: never

bool turnstile_held_elsewhere(int16_t handle, bool first_attempt) {
  if (first_attempt && handle >= 0 && handle < 256) {
    const uint64_t now = clk::now_ms() + 1;
    uint64_t& seen = g_turnstile_seen[handle];
    if (seen != 0 && now >= seen && now - seen < kLookEveryMs) return false;
    seen = now;
  }
  return dos::held_elsewhere(handle, kTurnstile, 1) == 1;
}

// Takes the data lock, handing it to a station that has waited long before
// one that has just come; gives up once the waits add up to give_up_ms.
// 0 when granted, -1 when not.
int16_t enter_data_lock(int16_t handle, uint32_t start, uint32_t length, uint32_t give_up_ms) {
  const uint64_t give_up_us = uint64_t{give_up_ms} * 1000u;
  uint64_t waited_us = 0;
  uint32_t wait_ms = kFirstWaitMs;
  bool announced = false;
  int quick_tries = 0;
  uint64_t gave_way_us = 0;
  int16_t result = -1;
  for (bool first = true;; first = false) {
    const bool give_way = !announced && gave_way_us < kLongestGiveWayUs &&
                          turnstile_held_elsewhere(handle, first);
    if (!give_way) {
      if (dos::lock(handle, start, length, 0) == 0) {
        result = 0;
        break;
      }
      if (dos::extended_error().action > 2) break;
    }
    if (waited_us >= give_up_us) break;
    const bool long_waiter = waited_us >= uint64_t{kAnnounceAfterMs} * 1000u;
    if (long_waiter && !announced) announced = dos::lock(handle, kTurnstile, 1, 0) == 0;
    uint64_t pause_us = uint64_t{wait_ms} * 1000u;
    if (announced) {
      pause_us = quick_tries < kQuickTries ? kQuickTryUs : uint64_t{kFirstWaitMs} * 1000u;
      ++quick_tries;
    } else if (long_waiter && wait_ms > kLongWaiterWaitMs) {
      pause_us = uint64_t{kLongWaiterWaitMs} * 1000u;
    }
    if (pause_us > give_up_us - waited_us) pause_us = give_up_us - waited_us;
    if (pause_us % 1000u == 0)
      clk::delay_ms(uint32_t(pause_us / 1000u));
    else
      clk::delay_us(uint32_t(pause_us));
    waited_us += pause_us;
    if (give_way) gave_way_us += pause_us;
    wait_ms = wait_ms * 2 < kLongestWaitMs ? wait_ms * 2 : kLongestWaitMs;
  }
  if (announced) dos::lock(handle, kTurnstile, 1, 1);
  return result;
}

// GEN_LOCKER, giving up once the waits add up to give_up_ms.
int16_t lock_waiting(int16_t handle, uint32_t start, uint32_t length, int16_t op, uint32_t give_up_ms) {
  uint32_t waited = 0;
  uint32_t wait = kFirstWaitMs;
  for (;;) {
    if (dos::lock(handle, start, length, op) == 0) return 0;
    // Only lock and sharing conflicts go away by waiting for the holder.
    if (dos::extended_error().action > 2 || waited >= give_up_ms) return -1;
    const uint32_t pause = wait < give_up_ms - waited ? wait : give_up_ms - waited;
    clk::delay_ms(pause);
    waited += pause;
    wait = wait * 2 < kLongestWaitMs ? wait * 2 : kLongestWaitMs;
  }
}

}  // namespace

int16_t GEN_LOCKER(int16_t handle, uint32_t start, uint32_t length, int16_t op) {
  return lock_waiting(handle, start, length, op, orda::kLockWaitMs);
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
int16_t lock_region(const ORDA_FCB* fcb, Region r, int32_t start, int32_t length, bool fair) {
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
  const uint32_t give_up_ms = fcb->lock_wait_ms != 0 ? fcb->lock_wait_ms : orda::kLockWaitMs;
  const int16_t granted = fair ? enter_data_lock(r.handle, uint32_t(start), uint32_t(length), give_up_ms)
                               : lock_waiting(r.handle, uint32_t(start), uint32_t(length), 0, give_up_ms);
  if (granted != 0) return -1;
  r.locked = 1;
  return 0;
}

}  // namespace

int16_t LOCK_DAT(ORDA_FCB* fcb, int32_t start, int32_t length) {
  // Every operation takes the data lock first, so that is where stations
  // queue; the index lock is only ever taken under it.
  return lock_region(fcb, data_region(fcb), start, length, true);
}

void UNLOCK_DAT(ORDA_FCB* fcb) { unlock_region(data_region(fcb)); }

int16_t LOCK_IDX(ORDA_FCB* fcb, int32_t start, int32_t length) {
  return lock_region(fcb, index_region(fcb), start, length, false);
}

void UNLOCK_IDX(ORDA_FCB* fcb) { unlock_region(index_region(fcb)); }

}  // namespace orda
