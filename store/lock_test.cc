#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

class LockTest : public StoreTest {
 protected:
  // The store created afresh and shared (LAN_FLAG set).
  ORDA_FCB* create_shared_store() {
    ORDA_FCB* fcb = create_store();
    fcb->LAN_FLAG = 1;
    return fcb;
  }

  // Another station: a control block of its own on the store, shared, open.
  void open_other_station(ORDA_FCB** fcb) {
    *fcb = make_fcb();
    (*fcb)->LAN_FLAG = 1;
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, *fcb));
  }
};

TEST_F(LockTest, NothingHappensWithoutLanFlag) {
  ORDA_FCB* fcb = create_store();
  ORDA_FCB before = *fcb;
  dos::faults::clear();
  EXPECT_EQ(0, LOCK_DAT(fcb, 0, 112));
  EXPECT_EQ(0, LOCK_IDX(fcb, 0, 6));
  EXPECT_EQ(0, std::memcmp(&before, fcb, sizeof before));
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::Lock));
  ASSERT_EQ(0, add(fcb, "A"));
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::Lock));
}

TEST_F(LockTest, UnlockOfNothingHeldOnlyClearsTheFlag) {
  ORDA_FCB* fcb = create_shared_store();
  dos::faults::clear();
  UNLOCK_DAT(fcb);
  UNLOCK_IDX(fcb);
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::Lock));
}

TEST_F(LockTest, LanOperationsTakeAndReleaseBothRegions) {
  ORDA_FCB* fcb = create_shared_store();
  dos::faults::clear();
  ASSERT_EQ(0, add(fcb, "LOCKED.TXT"));
  EXPECT_EQ(4, dos::faults::calls(dos::faults::Op::Lock));  // two locks, two unlocks
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  EXPECT_EQ(0, fcb->IDX_LOCKED);
  EXPECT_EQ(112, fcb->DAT_LOCK_LEN);
  EXPECT_EQ(6, fcb->IDX_LOCK_LEN);
  // With no lock left, another control block gets in at once.
  ORDA_FCB* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_other_station(&other));
  clk::reset_wait_counters();
  EXPECT_EQ(0, keyed(other, ORDA_OP_READ, "LOCKED.TXT"));
  EXPECT_EQ(0u, clk::wait_count());
}

TEST_F(LockTest, BusyStoreRefusesTheOperationAfterTwentySecondsOfShortWaits) {
  ORDA_FCB* holder = create_shared_store();
  ASSERT_EQ(0, add(holder, "FIRST"));
  ORDA_FCB* waiter = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_other_station(&waiter));
  ASSERT_EQ(0, LOCK_DAT(holder, 0, 112));
  Bytes index = idx(), data = ctl();
  clk::reset_wait_counters();
  EXPECT_EQ(ORDA_FAIL, add(waiter, "SECOND"));
  EXPECT_EQ(20000u, clk::waited_ms());
  EXPECT_GE(clk::wait_count(), 20000u / 32u);
  EXPECT_EQ(0, waiter->DAT_LOCKED);
  EXPECT_EQ(index, idx());
  EXPECT_EQ(data, ctl());
  for (int16_t op : {ORDA_OP_READ, ORDA_OP_DELETE, ORDA_OP_UNDELETE, ORDA_OP_REORG}) {
    EXPECT_EQ(ORDA_FAIL, keyed(waiter, op, "FIRST")) << op;
  }
  UNLOCK_DAT(holder);
  EXPECT_EQ(0, add(waiter, "SECOND"));
  EXPECT_EQ(0, keyed(holder, ORDA_OP_READ, "SECOND"));
}

// A control block's own wait bounds the wait for either region.
TEST_F(LockTest, BlocksLockWaitBoundsTheWaitForEitherRegion) {
  ORDA_FCB* holder = create_shared_store();
  ASSERT_EQ(0, add(holder, "FIRST"));
  ORDA_FCB* waiter = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_other_station(&waiter));
  waiter->lock_wait_ms = 1500;
  for (bool data : {true, false}) {
    ASSERT_EQ(0, data ? LOCK_DAT(holder, 0, 112) : LOCK_IDX(holder, 0, 6));
    clk::reset_wait_counters();
    EXPECT_EQ(ORDA_FAIL, add(waiter, "SECOND")) << data;
    EXPECT_EQ(orda::kFailLock, waiter->fail_reason) << data;
    EXPECT_EQ(1500u, clk::waited_ms()) << data;
    EXPECT_EQ(0, waiter->DAT_LOCKED);
    EXPECT_EQ(0, waiter->IDX_LOCKED);
    if (data) {
      UNLOCK_DAT(holder);
    } else {
      UNLOCK_IDX(holder);
    }
  }
  EXPECT_EQ(0, add(waiter, "SECOND"));
}

TEST_F(LockTest, RefusedLockIsRetriedOnlyWhileDosSuggestsWaiting) {
  ORDA_FCB* fcb = create_shared_store();
  clk::reset_wait_counters();
  dos::faults::fail(dos::faults::Op::Lock, 2, dos::kErrLockViolation);
  EXPECT_EQ(0, add(fcb, "PATIENT"));
  EXPECT_EQ(2u, clk::wait_count());
  EXPECT_EQ(1u + 2u, clk::waited_ms());  // a lock released at once is taken at once

  clk::reset_wait_counters();
  dos::faults::fail(dos::faults::Op::Lock, 1, dos::kErrAccessDenied);
  EXPECT_EQ(ORDA_FAIL, add(fcb, "DENIED"));
  EXPECT_EQ(0u, clk::wait_count());
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, "DENIED"));
}

TEST_F(LockTest, CloseReleasesLocksStillHeld) {
  ORDA_FCB* fcb = create_shared_store();
  ASSERT_EQ(0, LOCK_DAT(fcb, 0, 112));
  ASSERT_EQ(0, LOCK_IDX(fcb, 0, 6));
  dos::faults::clear();
  EXPECT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(2, dos::faults::calls(dos::faults::Op::Lock));
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  EXPECT_EQ(0, fcb->IDX_LOCKED);
}

}  // namespace
}  // namespace orda_test

namespace orda_test {
namespace {

TEST_F(LockTest, RegionWhoseUnlockFailedStaysMarkedAndIsReleasedLater) {
  ORDA_FCB* fcb = create_shared_store();
  ASSERT_EQ(0, LOCK_DAT(fcb, 0, 112));
  dos::faults::fail(dos::faults::Op::Lock, 1, dos::kErrAccessDenied);
  UNLOCK_DAT(fcb);
  EXPECT_EQ(1, fcb->DAT_LOCKED);  // still held: the handle keeps it
  clk::reset_wait_counters();
  EXPECT_EQ(0, add(fcb, "AFTER"));
  EXPECT_EQ(0u, clk::wait_count());
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  ORDA_FCB* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_other_station(&other));
  EXPECT_EQ(0, keyed(other, ORDA_OP_READ, "AFTER"));
  EXPECT_EQ(0u, clk::wait_count());
}

}  // namespace
}  // namespace orda_test

namespace orda_test {
namespace {

// The turnstile: a lock on the last byte a 32-bit offset names in the data
// file, held by a station that has waited long for the data lock.
constexpr uint32_t kTurnstileByte = 0xFFFFFFFFu;

// What a newcomer met when the holder let the data lock go while another
// station had been waiting for it (run from the waiting station's idle
// hook, on the virtual clock).
struct HandOver {
  ORDA_FCB* holder = nullptr;
  ORDA_FCB* newcomer = nullptr;
  bool done = false;
  int announced = -1;
  int16_t newcomer_result = -2;
  uint64_t newcomer_waited_ms = 0;
};
HandOver g_hand_over;

void release_then_newcomer() {
  HandOver& s = g_hand_over;
  if (s.done || clk::now_ms() < 200) return;
  s.done = true;
  s.announced = dos::held_elsewhere(s.newcomer->DAT_HANDLE, kTurnstileByte, 1);
  UNLOCK_DAT(s.holder);
  const uint64_t before = clk::waited_ms();
  s.newcomer_result = LOCK_DAT(s.newcomer, 0, 112);
  s.newcomer_waited_ms = clk::waited_ms() - before;
  UNLOCK_DAT(s.newcomer);
}

TEST_F(LockTest, NewcomerGivesWayToAStationThatHasWaitedLong) {
  ORDA_FCB* holder = create_shared_store();
  ASSERT_EQ(0, add(holder, "FIRST"));
  ORDA_FCB* waiter = make_fcb();
  ORDA_FCB* newcomer = make_fcb();
  for (ORDA_FCB* f : {waiter, newcomer}) {
    f->LAN_FLAG = 1;
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, f));
    ASSERT_EQ(0, keyed(f, ORDA_OP_READ, "FIRST"));
  }
  ASSERT_EQ(0, LOCK_DAT(holder, 0, 112));
  g_hand_over = HandOver{holder, newcomer};
  clk::set_idle_hook(release_then_newcomer);
  EXPECT_EQ(0, add(waiter, "PATIENT"));
  clk::set_idle_hook(nullptr);
  ASSERT_TRUE(g_hand_over.done);
  // After 200 ms the waiter stood on the turnstile, and the newcomer, finding
  // the data lock free, left it to the waiter: for a second, since a waiter
  // that takes no longer than that to come is one that has stopped (here
  // it cannot run while the newcomer waits).
  EXPECT_EQ(1, g_hand_over.announced);
  EXPECT_EQ(0, g_hand_over.newcomer_result);
  EXPECT_GE(g_hand_over.newcomer_waited_ms, 1000u);
  EXPECT_LT(g_hand_over.newcomer_waited_ms, 1100u);
  // The waiter let the turnstile go with the lock taken; everyone sees its
  // record, and nobody waits any more.
  EXPECT_EQ(0, dos::held_elsewhere(newcomer->DAT_HANDLE, kTurnstileByte, 1));
  clk::reset_wait_counters();
  EXPECT_EQ(0, keyed(holder, ORDA_OP_READ, "PATIENT"));
  EXPECT_EQ(0, keyed(newcomer, ORDA_OP_READ, "PATIENT"));
  EXPECT_EQ(0, add(newcomer, "LATER"));
  EXPECT_EQ(0u, clk::wait_count());
  EXPECT_EQ(0, waiter->DAT_LOCKED);
}

TEST_F(LockTest, HeaderReadOutsideTheLocksWaitsForAnotherStationsDataLock) {
  ORDA_FCB* holder = create_shared_store();
  ASSERT_EQ(0, add(holder, "FIRST"));
  ORDA_FCB* reader = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_other_station(&reader));
  ASSERT_EQ(0, keyed(reader, ORDA_OP_READ, "FIRST"));  // its handle has held the data lock
  // Another station holds the data lock for two seconds; a host reading the
  // header record through the store's handle, outside the locks, is refused
  // and rides it out with its retries.
  ASSERT_EQ(0, LOCK_DAT(holder, 0, 112));
  static ORDA_FCB* s_busy;
  s_busy = holder;
  clk::set_idle_hook([] {
    if (clk::now_ms() >= 2000) UNLOCK_DAT(s_busy);
  });
  std::snprintf(LAN_PATH, 80, "%s", dos_dir().c_str());
  clk::reset_wait_counters();
  uint8_t header[112];
  ASSERT_EQ(0, SEEKFILE(reader->DAT_HANDLE, 0, 0));
  EXPECT_EQ(112, READFILE(reader->DAT_HANDLE, header, 112));
  clk::set_idle_hook(nullptr);
  EXPECT_EQ(3u * 750u, clk::waited_ms());
}

TEST_F(LockTest, WithoutALongWaiterAReleasedLockIsTakenAtOnce) {
  ORDA_FCB* holder = create_shared_store();
  ORDA_FCB* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_other_station(&other));
  // A short conflict: the holder lets go during the other's first waits,
  // before it has waited long enough to announce itself.
  ASSERT_EQ(0, LOCK_DAT(holder, 0, 112));
  static ORDA_FCB* s_holder;
  s_holder = holder;
  clk::set_idle_hook([] {
    if (clk::now_ms() >= 5) UNLOCK_DAT(s_holder);
  });
  clk::reset_wait_counters();
  EXPECT_EQ(0, add(other, "QUICK"));
  clk::set_idle_hook(nullptr);
  EXPECT_LT(clk::waited_ms(), 60u);
  EXPECT_EQ(0, dos::held_elsewhere(holder->DAT_HANDLE, kTurnstileByte, 1));
  EXPECT_EQ(0, keyed(holder, ORDA_OP_READ, "QUICK"));
}

}  // namespace
}  // namespace orda_test
