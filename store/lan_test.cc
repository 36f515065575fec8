// Two control blocks on one store, as two stations sharing it on a LAN:
// when one grows or rebuilds the index, the other must see the new index.
#include "store/test_support.h"

namespace orda_test {
namespace {

class LanTest : public StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    a_ = create_store();
    a_->LAN_FLAG = 1;
    b_ = make_fcb();
    b_->LAN_FLAG = 1;
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, b_));
  }
  static std::string key_n(int i) { return "NET" + std::to_string(i) + ".ARC"; }
  ORDA_FCB* a_ = nullptr;
  ORDA_FCB* b_ = nullptr;
};

TEST_F(LanTest, GrowthByOneStationIsSeenByTheOther) {
  for (int i = 0; i < 10; ++i) ASSERT_EQ(0, add(a_, key_n(i).c_str()));
  ASSERT_EQ(0, keyed(b_, ORDA_OP_READ, key_n(3).c_str()));  // b now probes the 503-slot index
  // a grows the index twice; b holds its old index handle all the while.
  for (int i = 10; i < 1600; ++i) ASSERT_EQ(0, add(a_, key_n(i).c_str()));
  ASSERT_EQ((4127u + 1) * 6, idx().size());
  for (int i = 0; i < 1600; ++i) ASSERT_EQ(0, keyed(b_, ORDA_OP_READ, key_n(i).c_str())) << i;
  // b's own adds go into the grown index, where a finds them.
  for (int i = 1600; i < 1700; ++i) ASSERT_EQ(0, add(b_, key_n(i).c_str()));
  ASSERT_EQ(ORDA_FAIL, add(b_, key_n(5).c_str()));  // a's key, seen as a duplicate
  for (int i = 1600; i < 1700; ++i) ASSERT_EQ(0, keyed(a_, ORDA_OP_READ, key_n(i).c_str())) << i;
  EXPECT_EQ(1700, le16(idx(), 2));
  EXPECT_EQ((1700u + 1) * 112, ctl().size());
}

TEST_F(LanTest, RebuildByOneStationIsSeenByTheOther) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(0, add(a_, key_n(i).c_str()));
  ASSERT_EQ(0, keyed(a_, ORDA_OP_DELETE, key_n(7).c_str()));
  ASSERT_EQ(0, keyed(b_, ORDA_OP_READ, key_n(1).c_str()));
  ASSERT_EQ(0, ORDA(ORDA_OP_REORG, a_));
  // b deletes and undeletes through the rebuilt index; a sees it.
  ASSERT_EQ(0, keyed(b_, ORDA_OP_UNDELETE, key_n(7).c_str()));
  ASSERT_EQ(0, keyed(b_, ORDA_OP_DELETE, key_n(8).c_str()));
  EXPECT_EQ(0, keyed(a_, ORDA_OP_READ, key_n(7).c_str()));
  EXPECT_EQ(1, keyed(a_, ORDA_OP_READ, key_n(8).c_str()));
  ASSERT_EQ(0, ORDA(ORDA_OP_REORG, b_));
  ASSERT_EQ(0, add(a_, "AFTER.ARC"));
  EXPECT_EQ(0, keyed(b_, ORDA_OP_READ, "AFTER.ARC"));
}

TEST_F(LanTest, AnIndexHandleIsReopenedOnlyWhenTheIndexWasReplaced) {
  using dos::faults::Op;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(0, add(a_, key_n(i).c_str()));
  ASSERT_EQ(0, keyed(b_, ORDA_OP_READ, key_n(1).c_str()));
  // Nothing replaced: each operation checks its handle and keeps it.
  dos::faults::clear();
  ASSERT_EQ(0, keyed(b_, ORDA_OP_READ, key_n(2).c_str()));
  ASSERT_EQ(0, add(b_, "KEPT.ARC"));
  ASSERT_EQ(0, keyed(b_, ORDA_OP_DELETE, key_n(3).c_str()));
  ASSERT_EQ(0, ORDA(ORDA_OP_REORG, b_));  // b's own swap opens the new index
  EXPECT_EQ(4, dos::faults::calls(Op::SameFile));
  EXPECT_EQ(1, dos::faults::calls(Op::Open));
  // a's handle now names the backup: a's next operation reopens, once.
  dos::faults::clear();
  ASSERT_EQ(0, keyed(a_, ORDA_OP_READ, "KEPT.ARC"));
  ASSERT_EQ(0, keyed(a_, ORDA_OP_READ, key_n(4).c_str()));
  EXPECT_EQ(1, dos::faults::calls(Op::Open));
  // A check that cannot be made counts as a replaced index.
  dos::faults::clear();
  dos::faults::fail(Op::SameFile, 1, dos::kErrGeneralFailure);
  ASSERT_EQ(0, keyed(a_, ORDA_OP_READ, key_n(5).c_str()));
  EXPECT_EQ(1, dos::faults::calls(Op::Open));
}

TEST_F(LanTest, StationsWithoutLanFlagAreNotRefreshed) {
  // Only a shared store's index can be replaced by another program, so a
  // private control block neither checks nor reopens its handle.
  ORDA_FCB* solo = make_fcb();
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, solo));
  ASSERT_EQ(0, add(solo, "ONE"));
  dos::faults::clear();
  ASSERT_EQ(0, keyed(solo, ORDA_OP_READ, "ONE"));
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::Open));
  EXPECT_EQ(0, dos::faults::calls(dos::faults::Op::SameFile));
}

}  // namespace
}  // namespace orda_test
