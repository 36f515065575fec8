// Every failed operation says why: the program-wide failure reason and, for
// a file that could not be read or written, the DOS error.
#include <functional>

#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

struct FailureCase {
  const char* name;
  // Prepares the store (open, with one key "HELD.ZIP") and runs the
  // operation that fails.
  std::function<int16_t(StoreTest&, ORDA_FCB*)> run;
  int16_t reason;
  uint16_t dos_error;
};

const FailureCase kFailureCases[] = {
    {"duplicate key", [](StoreTest&, ORDA_FCB* fcb) { return StoreTest::add(fcb, "held.zip"); },
     orda::kFailDuplicate, 0},
    {"store not open",
     [](StoreTest&, ORDA_FCB* fcb) {
       ORDA(ORDA_OP_CLOSE, fcb);
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     orda::kFailNotOpen, 0},
    {"disk full",
     [](StoreTest&, ORDA_FCB* fcb) {
       dos::faults::write_nothing(1, "STORE.CTL");
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     orda::kFailIo, dos::kErrDiskFull},
    {"write fault on the index",
     [](StoreTest&, ORDA_FCB* fcb) {
       dos::faults::fail(dos::faults::Op::Write, 100, dos::kErrWriteFault, "STORE.IDX");
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     orda::kFailIo, dos::kErrWriteFault},
    {"lock refused",
     [](StoreTest&, ORDA_FCB* fcb) {
       fcb->LAN_FLAG = 1;
       dos::faults::fail(dos::faults::Op::Lock, 1, dos::kErrAccessDenied);
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     orda::kFailLock, 0},
    {"record numbers used up",
     [](StoreTest& t, ORDA_FCB* fcb) {
       // The next record would be number 65536, which no slot can name.
       ORDA(ORDA_OP_CLOSE, fcb);
       std::filesystem::resize_file(t.host("STORE.CTL"), 65535u * 112 + 1);
       EXPECT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
       return StoreTest::add(fcb, "NEW.ZIP");
     },
     orda::kFailFull, 0},
    {"read of an unknown key",
     [](StoreTest&, ORDA_FCB* fcb) { return StoreTest::keyed(fcb, ORDA_OP_READ, "NONE.ZIP"); },
     orda::kFailNone, 0},
    {"delete on a closed store",
     [](StoreTest&, ORDA_FCB* fcb) {
       ORDA(ORDA_OP_CLOSE, fcb);
       return StoreTest::keyed(fcb, ORDA_OP_DELETE, "HELD.ZIP");
     },
     orda::kFailNotOpen, 0},
    {"reorganisation locked out",
     [](StoreTest&, ORDA_FCB* fcb) {
       fcb->LAN_FLAG = 1;
       dos::faults::fail(dos::faults::Op::Lock, 1, dos::kErrAccessDenied);
       return ORDA(ORDA_OP_REORG, fcb);
     },
     orda::kFailLock, 0},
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
    fcb->fail_reason = orda::kFailLock;
    fcb->fail_dos_error = 99;
    fcb->swap_error = 99;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ORDA_FAIL, c.run(*this, fcb));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.reason, fcb->fail_reason);
    EXPECT_EQ(c.dos_error, fcb->fail_dos_error);
    dos::faults::clear();
    ORDA(ORDA_OP_CLOSE, fcb);
  }
}

TEST_F(FailureReasonTest, AnOperationThatSucceedsClearsTheReason) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "HELD.ZIP"));
  ASSERT_EQ(ORDA_FAIL, add(fcb, "HELD.ZIP"));
  ASSERT_EQ(orda::kFailDuplicate, fcb->fail_reason);
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "HELD.ZIP"));
  EXPECT_EQ(orda::kFailNone, fcb->fail_reason);
  EXPECT_EQ(0, fcb->fail_dos_error);
}

// Every reason belongs to the operation that set it. An index growth that
// failed (its new index could not be created) leaves its reason with that
// add, which itself succeeded; once the fault is gone, an add to a table at
// its largest size, this store's or another's, is refused as full, with no
// DOS error and no failed growth.
TEST_F(FailureReasonTest, AFailedGrowthIsNotALaterAddsReason) {
  const uint16_t table[7] = {5, 7, 11, 13, 17, 19, 23};
  set_primes(table);
  BEGIN_PRIME = 23;
  ORDA_FCB* largest = create_store("LARGEST");
  BEGIN_PRIME = 5;
  ORDA_FCB* grows = create_store("GROWS");
  int next = 0;
  auto add_next = [&](ORDA_FCB* fcb) { return add(fcb, ("K" + std::to_string(next++)).c_str()); };
  for (int i = 0; i < 23; ++i) ASSERT_EQ(0, add_next(largest)) << i;

  // The fourth record takes the 5-slot table past three quarters.
  dos::faults::fail(dos::faults::Op::Create, 1000, dos::kErrPathNotFound, "GROWS.NDX");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, add_next(grows)) << i;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, add_next(grows));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("unable to create"));
  EXPECT_EQ(dos::kErrPathNotFound, grows->swap_error);
  EXPECT_EQ(orda::kFailNone, grows->fail_reason);
  EXPECT_EQ((5u + 1) * 6, std::filesystem::file_size(host("GROWS.IDX")));
  dos::faults::clear();

  struct Refusal {
    const char* store;
    ORDA_FCB* fcb;
  };
  for (const Refusal& r : {Refusal{"another store", largest}, Refusal{"the same store", grows}}) {
    SCOPED_TRACE(r.store);
    int added = 0;
    while (add_next(r.fcb) == 0) ASSERT_LT(++added, 30);
    EXPECT_EQ(orda::kFailFull, r.fcb->fail_reason);
    EXPECT_EQ(0, r.fcb->fail_dos_error);
    EXPECT_EQ(0, r.fcb->swap_error);
    EXPECT_EQ(ORDA_FAIL, add(r.fcb, "ONE.MORE", ORDA_OP_ADD_SCAN));
    EXPECT_EQ(orda::kFailFull, r.fcb->fail_reason);
    EXPECT_EQ(0, r.fcb->swap_error);
  }
  EXPECT_EQ((23u + 1) * 6, std::filesystem::file_size(host("GROWS.IDX")));
  EXPECT_TRUE(check_problems("GROWS").empty());
  EXPECT_TRUE(check_problems("LARGEST").empty());
}

}  // namespace
}  // namespace orda_test
