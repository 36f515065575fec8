#include "store/test_support.h"

namespace orda_test {
namespace {

class DeferTest : public StoreTest {
 protected:
  // The same work on a store: adds that grow the index twice, a duplicate,
  // reads, a delete, an undelete and an add that reuses the deleted record.
  void work(ORDA_FCB* fcb, bool check_reads) {
    char key[16];
    for (int i = 0; i < 1500; ++i) {
      std::snprintf(key, sizeof key, "K%05d.ZIP", i);
      ASSERT_EQ(0, add(fcb, key, ORDA_OP_ADD, 0, uint8_t(i))) << key;
    }
    EXPECT_EQ(ORDA_FAIL, add(fcb, "K00007.ZIP"));
    if (check_reads) {
      for (int i = 0; i < 1500; i += 7) {
        std::snprintf(key, sizeof key, "K%05d.ZIP", i);
        ASSERT_EQ(0, keyed(fcb, ORDA_OP_READ, key)) << key;
        EXPECT_EQ(uint8_t(i), fcb->REC_BUF[100]) << key;
      }
    }
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "K00010.ZIP"));
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "K00011.ZIP"));
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_UNDELETE, "K00011.ZIP"));
    EXPECT_EQ(0, add(fcb, "K00010.ZIP", ORDA_OP_ADD, 0, 0x77));
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "K00010.ZIP"));
    EXPECT_EQ(0x77, fcb->REC_BUF[100]);
  }
};

TEST_F(DeferTest, DeferredStoreEndsWithTheBytesOfOneWrittenAtOnce) {
  BEGIN_PRIME = 503;
  ORDA_FCB* plain = create_store("PLAIN");
  work(plain, false);
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, plain));

  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, ORDA_DEFER_WRITES(fcb));
  dos::faults::clear();
  work(fcb, true);
  // Every operation saw the held writes; few reached the host, in blocks.
  EXPECT_LT(dos::faults::calls(dos::faults::Op::Write), 100);
  ASSERT_EQ(0, ORDA_FLUSH(fcb));
  EXPECT_EQ(read_host(host("PLAIN.IDX")), idx());
  EXPECT_EQ(read_host(host("PLAIN.CTL")), ctl());
  EXPECT_EQ(read_host(host("PLAIN.BAK")), read_host(host("STORE.BAK")));
  EXPECT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(read_host(host("PLAIN.CTL")), ctl());
}

TEST_F(DeferTest, CloseWritesWhatIsHeld) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, ORDA_DEFER_WRITES(fcb));
  ASSERT_EQ(0, add(fcb, "HELD.ZIP"));
  EXPECT_EQ(112u, ctl().size());
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(224u, ctl().size());
  ORDA_FCB* again = make_fcb();
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, again));
  EXPECT_EQ(0, keyed(again, ORDA_OP_READ, "HELD.ZIP"));
}

TEST_F(DeferTest, FailedFlushIsReportedUntilTheStoreCloses) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, ORDA_DEFER_WRITES(fcb));
  ASSERT_EQ(0, add(fcb, "A.ZIP"));
  ASSERT_EQ(0, add(fcb, "B.ZIP"));
  dos::faults::write_nothing(1000, "STORE.CTL");
  EXPECT_EQ(ORDA_FAIL, ORDA_FLUSH(fcb));
  EXPECT_EQ(ORDA_FAIL_IO, ORDA_FAIL_REASON);
  EXPECT_EQ(dos::kErrDiskFull, ORDA_FAIL_DOS_ERROR);
  dos::faults::clear();
  // The disk has room again, but the held writes are gone: the store is
  // damaged, and writes to it fail.
  EXPECT_EQ(ORDA_FAIL, add(fcb, "C.ZIP"));
  EXPECT_EQ(ORDA_FAIL, ORDA_FLUSH(fcb));
  EXPECT_EQ(ORDA_FAIL, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(ORDA_FAIL_IO, ORDA_FAIL_REASON);
}

TEST_F(DeferTest, OnlyAnOpenUnsharedStoreDefers) {
  ORDA_FCB* closed = make_fcb();
  EXPECT_EQ(ORDA_FAIL, ORDA_DEFER_WRITES(closed));
  EXPECT_EQ(ORDA_FAIL_NOT_OPEN, ORDA_FAIL_REASON);
  ORDA_FCB* shared = create_store();
  shared->LAN_FLAG = 1;
  EXPECT_EQ(ORDA_FAIL, ORDA_DEFER_WRITES(shared));
  EXPECT_EQ(ORDA_FAIL_LOCK, ORDA_FAIL_REASON);
  dos::faults::clear();
  ASSERT_EQ(0, add(shared, "SEEN.ZIP"));
  EXPECT_EQ(3, dos::faults::calls(dos::faults::Op::Write));  // record, slot, header
}

}  // namespace
}  // namespace orda_test
