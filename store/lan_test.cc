// Two control blocks on one store, as two stations sharing it on a LAN:
// when one grows or rebuilds the index, the other must see the new index.
#include <sys/wait.h>
#include <unistd.h>

#include "store/test_support.h"

using namespace orda;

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

// Two processes take turns on one store, each through its own open files
// and locks: in every turn one adds a batch (growing the index on the way)
// after checking that it finds the other's last batch and sees its own
// keys as duplicates.
TEST_F(LanTest, StationsInTwoProcessesSeeEachOthersChanges) {
  constexpr int kTurns = 6;
  constexpr int kBatch = 300;
  int to_child[2], to_parent[2];
  ASSERT_EQ(0, pipe(to_child));
  ASSERT_EQ(0, pipe(to_parent));
  auto turn = [&](ORDA_FCB* fcb, int t) -> bool {
    for (int i = 0; t > 0 && i < kBatch; ++i) {
      const std::string theirs = key_n((t - 1) * kBatch + i);
      if (keyed(fcb, ORDA_OP_READ, theirs.c_str()) != 0) return false;
      if (add(fcb, theirs.c_str()) != ORDA_FAIL) return false;  // a duplicate
    }
    for (int i = 0; i < kBatch; ++i)
      if (add(fcb, key_n(t * kBatch + i).c_str()) != 0) return false;
    return true;
  };
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other station: a process of its own with its own DOS handles.
    dos::reset_for_tests();
    ORDA_FCB* mine = make_fcb();
    mine->LAN_FLAG = 1;
    char go = 0;
    bool ok = ORDA(ORDA_OP_OPEN, mine) == 0;
    for (int t = 1; t < kTurns; t += 2) {
      ok = ok && read(to_child[0], &go, 1) == 1 && turn(mine, t);
      if (write(to_parent[1], ok ? "y" : "n", 1) != 1) _exit(2);
    }
    _exit(ok && ORDA(ORDA_OP_CLOSE, mine) == 0 ? 0 : 1);
  }
  char answer = 0;
  for (int t = 0; t < kTurns; t += 2) {
    ASSERT_TRUE(turn(a_, t)) << t;
    ASSERT_EQ(1, write(to_child[1], "g", 1));
    ASSERT_EQ(1, read(to_parent[0], &answer, 1));
    ASSERT_EQ('y', answer) << t + 1;
  }
  int status = -1;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_EQ(0, status);
  for (int i = 0; i < kTurns * kBatch; ++i)
    ASSERT_EQ(0, keyed(b_, ORDA_OP_READ, key_n(i).c_str())) << i;
  EXPECT_EQ(kTurns * kBatch, le16(idx(), 2));
  EXPECT_EQ((4127u + 1) * 6, idx().size());
  EXPECT_TRUE(check_problems().empty());
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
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
