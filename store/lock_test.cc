#include "store/test_support.h"

namespace orda_test {
namespace {

using LockTest = StoreTest;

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
  ORDA_FCB* fcb = create_store();
  fcb->LAN_FLAG = 1;
  dos::faults::clear();
  UNLOCK_DAT(fcb);
  UNLOCK_IDX(fcb);
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::Lock));
}

TEST_F(LockTest, LanOperationsTakeAndReleaseBothRegions) {
  ORDA_FCB* fcb = create_store();
  fcb->LAN_FLAG = 1;
  dos::faults::clear();
  ASSERT_EQ(0, add(fcb, "LOCKED.TXT"));
  EXPECT_EQ(4, dos::faults::calls(dos::faults::Op::Lock));  // two locks, two unlocks
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  EXPECT_EQ(0, fcb->IDX_LOCKED);
  EXPECT_EQ(112, fcb->DAT_LOCK_LEN);
  EXPECT_EQ(6, fcb->IDX_LOCK_LEN);
  // With no lock left, another control block gets in at once.
  ORDA_FCB* other = make_fcb();
  other->LAN_FLAG = 1;
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, other));
  clk::reset_wait_counters();
  EXPECT_EQ(0, keyed(other, ORDA_OP_READ, "LOCKED.TXT"));
  EXPECT_EQ(0u, clk::wait_count());
}

TEST_F(LockTest, BusyStoreRefusesTheOperationAfterTwentySecondsOfShortWaits) {
  ORDA_FCB* holder = create_store();
  holder->LAN_FLAG = 1;
  ASSERT_EQ(0, add(holder, "FIRST"));
  ORDA_FCB* waiter = make_fcb();
  waiter->LAN_FLAG = 1;
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, waiter));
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

TEST_F(LockTest, RefusedLockIsRetriedOnlyWhileDosSuggestsWaiting) {
  ORDA_FCB* fcb = create_store();
  fcb->LAN_FLAG = 1;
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
  ORDA_FCB* fcb = create_store();
  fcb->LAN_FLAG = 1;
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
  ORDA_FCB* fcb = create_store();
  fcb->LAN_FLAG = 1;
  ASSERT_EQ(0, LOCK_DAT(fcb, 0, 112));
  dos::faults::fail(dos::faults::Op::Lock, 1, dos::kErrAccessDenied);
  UNLOCK_DAT(fcb);
  EXPECT_EQ(1, fcb->DAT_LOCKED);  // still held: the handle keeps it
  clk::reset_wait_counters();
  EXPECT_EQ(0, add(fcb, "AFTER"));
  EXPECT_EQ(0u, clk::wait_count());
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  ORDA_FCB* other = make_fcb();
  other->LAN_FLAG = 1;
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, other));
  EXPECT_EQ(0, keyed(other, ORDA_OP_READ, "AFTER"));
  EXPECT_EQ(0u, clk::wait_count());
}

}  // namespace
}  // namespace orda_test
