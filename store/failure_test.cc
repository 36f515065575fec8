// Every failed operation says why: the program-wide failure reason and, for
// a file that could not be read or written, the DOS error.
#include <functional>

#include "store/test_support.h"

namespace orda_test {
namespace {

struct FailureCase {
  const char* name;
  // Prepares the store (open, with one key "HELD.ZIP") and runs the
  // operation that fails.
  std::function<int16_t(StoreTest&, ORDA_FCB*)> run;
  int16_t reason;
  int16_t dos_error;
};

const FailureCase kFailureCases[] = {
    {"duplicate key", [](StoreTest&, ORDA_FCB* fcb) { return StoreTest::add(fcb, "held.zip"); },
     ORDA_FAIL_DUPLICATE, 0},
    {"store not open",
     [](StoreTest&, ORDA_FCB* fcb) {
       ORDA(ORDA_OP_CLOSE, fcb);
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     ORDA_FAIL_NOT_OPEN, 0},
    {"disk full",
     [](StoreTest&, ORDA_FCB* fcb) {
       dos::faults::write_nothing(1, "STORE.CTL");
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     ORDA_FAIL_IO, dos::kErrDiskFull},
    {"write fault on the index",
     [](StoreTest&, ORDA_FCB* fcb) {
       dos::faults::fail(dos::faults::Op::Write, 100, dos::kErrWriteFault, "STORE.IDX");
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     ORDA_FAIL_IO, dos::kErrWriteFault},
    {"lock refused",
     [](StoreTest&, ORDA_FCB* fcb) {
       fcb->LAN_FLAG = 1;
       dos::faults::fail(dos::faults::Op::Lock, 1, dos::kErrAccessDenied);
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     ORDA_FAIL_LOCK, 0},
    {"record numbers used up",
     [](StoreTest& t, ORDA_FCB* fcb) {
       // The next record would be number 65536, which no slot can name.
       ORDA(ORDA_OP_CLOSE, fcb);
       std::filesystem::resize_file(t.host("STORE.CTL"), 65535u * 112 + 1);
       EXPECT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     ORDA_FAIL_FULL, 0},
    {"read of an unknown key",
     [](StoreTest&, ORDA_FCB* fcb) { return StoreTest::keyed(fcb, ORDA_OP_READ, "NONE.ZIP"); },
     ORDA_FAIL_NONE, 0},
    {"delete on a closed store",
     [](StoreTest&, ORDA_FCB* fcb) {
       ORDA(ORDA_OP_CLOSE, fcb);
       return StoreTest::keyed(fcb, ORDA_OP_DELETE, "HELD.ZIP");
     },
     ORDA_FAIL_NOT_OPEN, 0},
    {"reorganisation locked out",
     [](StoreTest&, ORDA_FCB* fcb) {
       fcb->LAN_FLAG = 1;
       dos::faults::fail(dos::faults::Op::Lock, 1, dos::kErrAccessDenied);
       return ORDA(ORDA_OP_REORG, fcb);
     },
     ORDA_FAIL_LOCK, 0},
};

using FailureReasonTest = StoreTest;

TEST_F(FailureReasonTest, EachFailureSaysWhy) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    dos::faults::clear();
    std::filesystem::remove(host("STORE.CTL"));
    std::filesystem::remove(host("STORE.IDX"));
    ORDA_FCB* fcb = create_store();
    ASSERT_EQ(0, add(fcb, "HELD.ZIP"));
    // A failure left by an earlier operation is not this one's.
    ORDA_FAIL_REASON = ORDA_FAIL_LOCK;
    ORDA_FAIL_DOS_ERROR = 99;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ORDA_FAIL, c.run(*this, fcb));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.reason, ORDA_FAIL_REASON);
    EXPECT_EQ(c.dos_error, ORDA_FAIL_DOS_ERROR);
    dos::faults::clear();
    ORDA(ORDA_OP_CLOSE, fcb);
  }
}

TEST_F(FailureReasonTest, AnOperationThatSucceedsClearsTheReason) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "HELD.ZIP"));
  ASSERT_EQ(ORDA_FAIL, add(fcb, "HELD.ZIP"));
  ASSERT_EQ(ORDA_FAIL_DUPLICATE, ORDA_FAIL_REASON);
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "HELD.ZIP"));
  EXPECT_EQ(ORDA_FAIL_NONE, ORDA_FAIL_REASON);
  EXPECT_EQ(0, ORDA_FAIL_DOS_ERROR);
}

}  // namespace
}  // namespace orda_test
