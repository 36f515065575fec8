#include <gtest/gtest.h>

#include "store/orda.h"

using namespace orda;

namespace {

TEST(ControlBlock, AllocateGivesAClosedZeroBlockWithItsBuffers) {
  ORDA_FCB* fcb = ALLOCATE_FCB();
  ASSERT_NE(nullptr, fcb);
  EXPECT_EQ(0, fcb->OPEN_FLAG);
  EXPECT_EQ(0, fcb->LAN_FLAG);
  EXPECT_EQ(0, fcb->KEY_TYPE);
  EXPECT_EQ(0, fcb->DAT_LOCKED);
  EXPECT_EQ(0, fcb->IDX_LOCKED);
  EXPECT_EQ(0, fcb->REC_LEN);
  EXPECT_EQ('\0', fcb->DB_PATH[0]);
  ASSERT_NE(nullptr, fcb->REC_BUF);
  ASSERT_NE(nullptr, fcb->NUM_BUF);
  ASSERT_NE(nullptr, fcb->SLOT_BUF);
  // The buffers have their full sizes (the sanitizer build checks this).
  fcb->REC_BUF[ORDA_REC_BUF_SIZE - 1] = 1;
  fcb->NUM_BUF[ORDA_NUM_BUF_SIZE - 1] = 1;
  fcb->SLOT_BUF[ORDA_SLOT_SIZE - 1] = 1;
  RELEASE_FCB(fcb);
  RELEASE_FCB(nullptr);
}

TEST(Dispatcher, RefusesUnknownOperationsAndPassesResultsThrough) {
  ORDA_FCB* fcb = ALLOCATE_FCB();
  EXPECT_EQ(ORDA_FAIL, ORDA(10, fcb));
  EXPECT_EQ(ORDA_FAIL, ORDA(-1, fcb));
  EXPECT_EQ(ORDA_FAIL, ORDA(ORDA_OP_READ, nullptr));
  // A block that was never opened: close says not open, the keyed
  // operations fail without touching any file.
  EXPECT_EQ(ORDA_NOT_OPEN, ORDA(ORDA_OP_CLOSE, fcb));
  for (int16_t op : {ORDA_OP_ADD_SCAN, ORDA_OP_READ, ORDA_OP_ADD, ORDA_OP_READ_ID, ORDA_OP_DELETE,
                     ORDA_OP_UNDELETE, ORDA_OP_REORG}) {
    EXPECT_EQ(ORDA_FAIL, ORDA(op, fcb)) << "op " << op;
  }
  RELEASE_FCB(fcb);
}

}  // namespace
