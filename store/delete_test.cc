/*
 * Checks delete and undelete through the dispatcher on a real store, comparing the whole index and
 * data files as bytes before and after each call. Deleting only sets marks, so the tests can
 * require that a deleted record still reads back, that an undelete restores both files exactly,
 * and that a refused delete changes nothing.
 */
#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

using DeleteTest = StoreTest;

// Looks only at the key's first slot: the CRC modulo 503, plus 1 for the header slot, times 6
// bytes per slot. A key pushed further along by a collision would not be seen here.
uint8_t slot_deleted(const Bytes& index, const std::string& key) {
  return index.at((crc_of(key) % 503 + 1) * 6);
}

TEST_F(DeleteTest, DeleteMarksRecordAndSlotAndReadStillFindsIt) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "DOOMED.ZIP", ORDA_OP_ADD, 0, 0x44));
  Bytes before = ctl();
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "doomed.zip"));
  Bytes after = ctl();
  EXPECT_EQ(1, after[112]);
  // Records are 112 bytes and the first one starts at 112, so this is its first byte. Clearing it
  // lets the full comparison prove the rest is unchanged.
  after[112] = 0;
  EXPECT_EQ(before, after);  // nothing but the mark changed
  EXPECT_EQ(1, slot_deleted(idx(), "DOOMED.ZIP"));
  EXPECT_EQ(1, keyed(fcb, ORDA_OP_READ, "DOOMED.ZIP"));
  EXPECT_EQ(0x44, fcb->REC_BUF[100]);
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "DOOMED.ZIP"));  // again: same result
  EXPECT_EQ(1, le16(idx(), 2));
}

TEST_F(DeleteTest, UndeleteRestoresAndIsHarmlessOnLiveRecords) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "BACK.TXT"));
  Bytes index = idx(), data = ctl();
  // Restarts the call counts, so the zero below covers the undelete alone. With both marks already
  // clear, ORDA_UNDELETE skips both writes.
  dos::faults::clear();
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_UNDELETE, "BACK.TXT"));
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::Write));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "BACK.TXT"));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_UNDELETE, "back.txt"));
  EXPECT_EQ(index, idx());
  EXPECT_EQ(data, ctl());
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "BACK.TXT"));
}

TEST_F(DeleteTest, ProtectedRecordIsRefusedUntouched) {
  ORDA_FCB* fcb = create_store();
  std::memset(fcb->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  std::strcpy(reinterpret_cast<char*>(fcb->REC_BUF) + 1, "KEEP.ME");
  fcb->REC_BUF[ORDA_REC_PROTECT] = 1;
  std::strcpy(fcb->KEY, "KEEP.ME");
  ASSERT_EQ(0, ORDA(ORDA_OP_ADD, fcb));
  Bytes index = idx(), data = ctl();
  // The protect byte is tested before either mark is set, so nothing is written.
  EXPECT_EQ(ORDA_PROTECTED, keyed(fcb, ORDA_OP_DELETE, "KEEP.ME"));
  EXPECT_EQ(index, idx());
  EXPECT_EQ(data, ctl());
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "KEEP.ME"));
}

TEST_F(DeleteTest, RefusedWithoutAKey) {
  ORDA_FCB* closed = make_fcb();
  EXPECT_EQ(ORDA_FAIL, keyed(closed, ORDA_OP_DELETE, "X"));
  EXPECT_EQ(ORDA_FAIL, keyed(closed, ORDA_OP_UNDELETE, "X"));
  ORDA_FCB* fcb = create_store();
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_DELETE, "MISSING"));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_UNDELETE, "MISSING"));
}

TEST_F(DeleteTest, ReAddingADeletedKeyRevivesItWithoutGrowing) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "AGAIN"));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "AGAIN"));
  ASSERT_EQ(0, add(fcb, "again"));
  EXPECT_EQ(1, le16(idx(), 2));
  // Two blocks of 112 bytes, the leading one and the single record: the second add reused the old
  // place.
  EXPECT_EQ(224u, ctl().size());
  EXPECT_EQ(0, slot_deleted(idx(), "AGAIN"));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "AGAIN"));
}

}  // namespace
}  // namespace orda_test
