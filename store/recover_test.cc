// Recovery of a store that a program left in the middle of an operation.
#include <functional>

#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

void collect_change(const char* change, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(change);
}

// A record as the add writes it (112 bytes, key from byte 1).
std::string raw_record(const std::string& key, uint8_t deleted = 0) {
  std::string rec(112, '\x5A');
  rec[0] = char(deleted);
  std::memcpy(&rec[1], key.c_str(), key.size() + 1);
  return rec;
}

void append_host(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

struct Damage {
  const char* name;
  std::function<void(StoreTest&)> apply;
  std::vector<std::string> changes;  // what recovery reports, in order
  std::vector<std::string> live;     // keys that read as live afterwards
};

class RecoverTest : public StoreTest {
 public:
  std::vector<std::string> recover() {
    std::vector<std::string> changes;
    ORDA_FCB* fcb = make_fcb();
    EXPECT_EQ(ORDA_OK, recover_store(fcb, collect_change, &changes));
    return changes;
  }
};

TEST_F(RecoverTest, RepairsWhatAnInterruptedOperationLeft) {
  const Damage cases[] = {
      {"sound store", [](StoreTest&) {}, {}, {"A.ZIP", "B.ZIP"}},
      {"torn record at the end",
       [](StoreTest& t) { append_host(t.host("STORE.CTL"), raw_record("C.ZIP").substr(0, 50)); },
       {"cut a torn record of 50 bytes from the end of the data file"},
       {"A.ZIP", "B.ZIP"}},
      {"record written, slot and count not",
       [](StoreTest& t) { append_host(t.host("STORE.CTL"), raw_record("c.zip")); },
       {"REC_COUNT 2 corrected to 3", "index rebuilt from the data file: 503 slots"},
       {"A.ZIP", "B.ZIP", "C.ZIP"}},
      {"second live record with a key",
       [](StoreTest& t) { append_host(t.host("STORE.CTL"), raw_record("a.zip")); },
       {"record 3: marked deleted, record 1 holds its key A.ZIP", "REC_COUNT 2 corrected to 3",
        "index rebuilt from the data file: 503 slots"},
       {"A.ZIP", "B.ZIP"}},
      {"live record without a key",
       [](StoreTest& t) { append_host(t.host("STORE.CTL"), raw_record("")); },
       {"record 3: marked deleted, its key is empty or has no end", "REC_COUNT 2 corrected to 3",
        "index rebuilt from the data file: 503 slots"},
       {"A.ZIP", "B.ZIP"}},
      {"index lost its entries",
       [](StoreTest& t) {
         std::string zeros(3024, '\0');
         zeros[2] = 2;
         std::ofstream(t.host("STORE.IDX"), std::ios::binary) << zeros;
       },
       {"index rebuilt from the data file: 503 slots"},
       {"A.ZIP", "B.ZIP"}},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"STORE.CTL", "STORE.IDX", "STORE.BAK"}) std::filesystem::remove(host(name));
    ORDA_FCB* fcb = create_store();
    ASSERT_EQ(0, add(fcb, "A.ZIP"));
    ASSERT_EQ(0, add(fcb, "B.ZIP"));
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
    c.apply(*this);
    Bytes data = ctl();
    EXPECT_EQ(c.changes, recover());
    EXPECT_EQ(std::vector<std::string>{}, check_problems());
    if (c.changes.empty()) {
      EXPECT_EQ(data, ctl());
    }
    // Recovering again finds nothing to do.
    EXPECT_EQ(std::vector<std::string>{}, recover());
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
    for (const std::string& key : c.live) EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, key.c_str())) << key;
    EXPECT_EQ(ORDA_FAIL, add(fcb, "A.ZIP"));
    EXPECT_EQ(0, add(fcb, "NEW.ZIP"));
    EXPECT_EQ(std::vector<std::string>{}, check_problems());
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  }
}

TEST_F(RecoverTest, DeletedRecordsTheIndexHeldCanStillBeUndeleted) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "GONE.ZIP"));
  ASSERT_EQ(0, add(fcb, "KEPT.ZIP"));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "GONE.ZIP"));
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  append_host(host("STORE.CTL"), raw_record("ORPHAN.ZIP"));
  EXPECT_EQ(2u, recover().size());
  EXPECT_EQ(std::vector<std::string>{}, check_problems());
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
  EXPECT_EQ(1, keyed(fcb, ORDA_OP_READ, "GONE.ZIP"));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_UNDELETE, "GONE.ZIP"));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "ORPHAN.ZIP"));
}

// A data file shorter than one record is no store of this record length:
// either the layout given is not the store's, or its records are lost.
// Recovery changes nothing then (it once wrote a header of this length and
// rebuilt the index without the records the index named). A data file
// with nothing in it gets its header, as create writes it.
TEST_F(RecoverTest, DataFileShorterThanOneRecordIsLeftAlone) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "LOST.ZIP"));
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  std::filesystem::resize_file(host("STORE.CTL"), 50);
  const Bytes ctl_before = ctl(), idx_before = read_host(host("STORE.IDX"));
  ORDA_FCB* again = make_fcb();
  EXPECT_EQ(ORDA_FAIL, recover_store(again, nullptr, nullptr));
  EXPECT_EQ(orda::kFailLayout, again->fail_reason);
  EXPECT_EQ(ctl_before, ctl());
  EXPECT_EQ(idx_before, read_host(host("STORE.IDX")));
  EXPECT_FALSE(exists("STORE.BAK"));

  ORDA_FCB* empty = create_store("EMPTY");
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, empty));
  std::filesystem::resize_file(host("EMPTY.CTL"), 0);
  std::vector<std::string> changes;
  EXPECT_EQ(ORDA_OK, recover_store(empty, collect_change, &changes));
  EXPECT_EQ(std::vector<std::string>{"wrote the missing header record of the data file"}, changes);
  EXPECT_EQ(Bytes(112, 0), read_host(host("EMPTY.CTL")));
}

TEST_F(RecoverTest, StoreWithoutDataFileCannotBeRecovered) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  std::filesystem::remove(host("STORE.CTL"));
  EXPECT_EQ(ORDA_FAIL, recover_store(fcb, nullptr, nullptr));
  EXPECT_EQ(orda::kFailIo, fcb->fail_reason);
  EXPECT_TRUE(exists("STORE.IDX"));
}

// A file service that refuses the recovery gives the failure its reason
// (not a made-up write fault), and an index that is there but cannot be
// opened is left alone rather than rebuilt behind the reason.
TEST_F(RecoverTest, AFailureKeepsTheSystemsReason) {
  struct Case {
    const char* name;
    dos::faults::Op op;
    const char* file;
    uint16_t error;
  };
  const Case cases[] = {
      {"data file read-only", dos::faults::Op::Open, "STORE.CTL", dos::kErrAccessDenied},
      {"index read-only", dos::faults::Op::Open, "STORE.IDX", dos::kErrAccessDenied},
      {"new index not created", dos::faults::Op::Create, "STORE.NDX", dos::kErrAccessDenied},
      {"new index not written", dos::faults::Op::Write, "STORE.NDX", dos::kErrDiskFull},
      {"new index not put in place", dos::faults::Op::Replace, "STORE", dos::kErrAccessDenied},
  };
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "A.ZIP"));
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  // A record the index does not name: recovery has to rebuild it.
  append_host(host("STORE.CTL"), raw_record("B.ZIP"));
  const Bytes idx_before = idx();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::faults::fail(c.op, 1000, c.error, c.file);
    EXPECT_EQ(ORDA_FAIL, recover_store(fcb, nullptr, nullptr));
    dos::faults::clear();
    EXPECT_EQ(orda::kFailIo, fcb->fail_reason);
    EXPECT_EQ(c.error, fcb->fail_dos_error);
    EXPECT_EQ(idx_before, idx());
    EXPECT_FALSE(exists("STORE.NDX"));
  }
}

}  // namespace
}  // namespace orda_test
