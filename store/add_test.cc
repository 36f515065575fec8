#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

struct Slot {
  uint8_t deleted, reclaimed;
  uint16_t crc, rec_no;
};

Slot slot_at(const Bytes& index, uint32_t slot_no) {
  size_t at = slot_no * 6;
  return {index.at(at), index.at(at + 1), le16(index, at + 2), le16(index, at + 4)};
}

uint16_t rec_count(const Bytes& index) { return le16(index, 2); }

// Two keys whose probe sequences over `size` slots start at the same slot
// while their CRCs differ.
std::pair<std::string, std::string> same_first_slot(uint16_t size) {
  std::vector<std::string> first(size);
  for (int i = 0;; ++i) {
    std::string key = "F" + std::to_string(i) + ".ZIP";
    uint16_t crc = crc_of(key);
    std::string& seen = first[crc % size];
    if (!seen.empty() && crc_of(seen) != crc) return {seen, key};
    if (seen.empty()) seen = key;
  }
}

class AddTest : public StoreTest {
 protected:
  // Opens store `name` of `size` slots as *fcb after filling its index: every
  // slot belongs to some other key (CRC 0x1234, record 1).
  void open_with_full_index(const char* name, uint16_t size, ORDA_FCB** fcb) {
    BEGIN_PRIME = size;
    *fcb = create_store(name);
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, *fcb));
    Bytes index((size + 1) * 6, 0);
    for (uint32_t i = 1; i <= size; ++i) {
      le::put16(&index[i * 6 + 2], 0x1234);
      index[i * 6 + 4] = 1;
    }
    std::ofstream(host(std::string(name) + ".IDX"), std::ios::binary)
        .write(reinterpret_cast<char*>(index.data()), index.size());
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, *fcb));
  }
};

TEST_F(AddTest, FirstAppendIsRecordOneWithItsSlotAndCount) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "readme.txt"));
  EXPECT_STREQ("README.TXT", fcb->KEY);
  uint16_t crc = crc_of("README.TXT");
  Bytes data = ctl();
  ASSERT_EQ(224u, data.size());
  EXPECT_EQ(0, data[112]);
  EXPECT_EQ(std::string("readme.txt"), std::string(reinterpret_cast<char*>(&data[113])));
  // The CRC goes into the record buffer; a 112-byte record does not reach it.
  EXPECT_EQ(crc, le::get16(fcb->REC_BUF + 154));
  Bytes index = idx();
  Slot s = slot_at(index, crc % 503 + 1);
  EXPECT_EQ(0, s.deleted);
  EXPECT_EQ(0, s.reclaimed);
  EXPECT_EQ(crc, s.crc);
  EXPECT_EQ(1, s.rec_no);
  EXPECT_EQ(1, rec_count(index));
  EXPECT_EQ(Bytes({0, 0, 1, 0, 0, 0}), Bytes(index.begin(), index.begin() + 6));
  EXPECT_EQ(112, fcb->DAT_POS);
  EXPECT_EQ(int32_t((crc % 503 + 1) * 6), fcb->IDX_POS);
}

TEST_F(AddTest, LongRecordsCarryTheirKeyCrc) {
  ORDA_FCB* fcb = create_store("LONG", 176);
  ASSERT_EQ(0, add(fcb, "x.arc"));
  Bytes data = read_host(host("LONG.CTL"));
  ASSERT_EQ(352u, data.size());
  EXPECT_EQ(crc_of("X.ARC"), le16(data, 176 + 154));
}

TEST_F(AddTest, DuplicateInAnyCaseIsRefusedAndChangesNothing) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "Setup.EXE"));
  Bytes index = idx(), data = ctl();
  for (const char* again : {"SETUP.EXE", "setup.exe", "sEtUp.ExE"}) {
    for (int16_t op : {ORDA_OP_ADD, ORDA_OP_ADD_SCAN}) {
      EXPECT_EQ(ORDA_FAIL, add(fcb, again, op)) << again;
    }
  }
  EXPECT_EQ(index, idx());
  EXPECT_EQ(data, ctl());
}

TEST_F(AddTest, NotOpenIsRefused) {
  ORDA_FCB* fcb = make_fcb();
  EXPECT_EQ(ORDA_FAIL, add(fcb, "A"));
  EXPECT_FALSE(exists("STORE.CTL"));
}

TEST_F(AddTest, SameKeyDeletedOnThePathIsRevivedInPlace) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "ONE"));
  ASSERT_EQ(0, add(fcb, "TWO"));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "ONE"));
  uint32_t slot_no = crc_of("ONE") % 503 + 1;
  ASSERT_EQ(0, add(fcb, "one", ORDA_OP_ADD, 0, 0x33));
  Bytes index = idx();
  EXPECT_EQ(2, rec_count(index));
  Slot s = slot_at(index, slot_no);
  EXPECT_EQ(0, s.deleted);
  EXPECT_EQ(1, s.rec_no);
  Bytes data = ctl();
  EXPECT_EQ(336u, data.size());
  EXPECT_EQ(0x33, data[112 + 100]);
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "ONE"));
}

TEST_F(AddTest, AnotherKeysDeletedSlotOnThePathIsTakenOver) {
  auto [a, b] = same_first_slot(503);
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, a.c_str()));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, a.c_str()));
  ASSERT_EQ(0, add(fcb, b.c_str()));
  Bytes index = idx();
  EXPECT_EQ(1, rec_count(index));
  Slot s = slot_at(index, crc_of(a) % 503 + 1);
  EXPECT_EQ(crc_of(b), s.crc);
  EXPECT_EQ(1, s.rec_no);
  EXPECT_EQ(0, s.deleted);
  EXPECT_EQ(224u, ctl().size());
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, b.c_str()));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, a.c_str()));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_UNDELETE, a.c_str()));
}

TEST_F(AddTest, ScanningAddClaimsADeletedRecordOffItsPath) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "OLD.TXT"));
  ASSERT_EQ(0, add(fcb, "KEEP.TXT"));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "OLD.TXT"));
  uint32_t old_slot = crc_of("OLD.TXT") % 503 + 1;
  ASSERT_NE(old_slot, crc_of("NEW.TXT") % 503 + 1);

  // Operation 6 appends: the deleted record is not on the new key's path.
  ASSERT_EQ(0, add(fcb, "APPENDED.TXT", ORDA_OP_ADD));
  EXPECT_EQ(3, rec_count(idx()));
  EXPECT_EQ(448u, ctl().size());

  ASSERT_EQ(0, add(fcb, "NEW.TXT", ORDA_OP_ADD_SCAN));
  Bytes index = idx();
  EXPECT_EQ(3, rec_count(index));
  EXPECT_EQ(448u, ctl().size());
  Slot old = slot_at(index, old_slot);
  EXPECT_EQ(1, old.deleted);
  EXPECT_EQ(1, old.reclaimed);
  Slot fresh = slot_at(index, crc_of("NEW.TXT") % 503 + 1);
  EXPECT_EQ(1, fresh.rec_no);  // the old key's record
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "NEW.TXT"));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_UNDELETE, "OLD.TXT"));

  // Nothing left to claim: the next scanning add appends.
  ASSERT_EQ(0, add(fcb, "LAST.TXT", ORDA_OP_ADD_SCAN));
  EXPECT_EQ(4, rec_count(idx()));
}

TEST_F(AddTest, DeletedSlotInTheLastSlotIsClaimedByTheScan) {
  ORDA_FCB* fcb = create_store();
  // A key whose first slot is slot N.
  std::string key;
  for (int i = 0; key.empty(); ++i) {
    std::string k = "L" + std::to_string(i);
    if (crc_of(k) % 503 == 502) key = k;
  }
  ASSERT_EQ(0, add(fcb, key.c_str()));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, key.c_str()));
  ASSERT_EQ(0, add(fcb, "OTHER", ORDA_OP_ADD_SCAN));
  EXPECT_EQ(1, slot_at(idx(), 503).reclaimed);
  EXPECT_EQ(1, rec_count(idx()));
}

TEST_F(AddTest, KeysWithOneCrcFollowTheProbeSequence) {
  std::vector<std::string> keys = colliding_keys(3);
  ORDA_FCB* fcb = create_store();
  for (const std::string& k : keys) ASSERT_EQ(0, add(fcb, k.c_str())) << k;
  uint16_t crc = crc_of(keys[0]);
  storecheck::Probe path(crc, 503);
  Bytes index = idx();
  for (uint16_t i = 0; i < 3; ++i, path.next()) {
    Slot s = slot_at(index, path.value() + 1u);
    EXPECT_EQ(crc, s.crc);
    EXPECT_EQ(i + 1, s.rec_no);
  }
  for (const std::string& k : keys) EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, k.c_str())) << k;
  EXPECT_EQ(ORDA_FAIL, add(fcb, keys[1].c_str()));
}

TEST_F(AddTest, RecordAddedWithDeletedMarkIsIndexedAsDeleted) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "GONE", ORDA_OP_ADD, 1));
  EXPECT_EQ(1, slot_at(idx(), crc_of("GONE") % 503 + 1).deleted);
  EXPECT_EQ(1, keyed(fcb, ORDA_OP_READ, "GONE"));
}

// A torn record is what a run that stopped in the middle of an append
// leaves. A shared store sees it at once, even with the store open; an
// unshared one, which no other program touches, when it is opened again.
TEST_F(AddTest, AppendAfterATornRecordStartsAtARecordBoundary) {
  for (int16_t lan : {1, 0}) {
    ORDA_FCB* fcb = create_store();
    fcb->LAN_FLAG = lan;
    ASSERT_EQ(0, add(fcb, "FIRST"));
    if (lan == 0) {
      ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
    }
    { std::ofstream(host("STORE.CTL"), std::ios::app | std::ios::binary) << "torn"; }
    if (lan == 0) {
      ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
    }
    ASSERT_EQ(0, add(fcb, "SECOND"));
    EXPECT_EQ(448u, ctl().size()) << "LAN_FLAG " << lan;
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "SECOND"));
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "FIRST"));
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
    std::filesystem::remove(host("STORE.CTL"));
    std::filesystem::remove(host("STORE.IDX"));
  }
}

TEST_F(AddTest, AppendToADataFileWithoutItsHeaderIsRecordOne) {
  ORDA_FCB* fcb = create_store();
  std::filesystem::resize_file(host("STORE.CTL"), 0);
  ASSERT_EQ(0, add(fcb, "ALONE"));
  EXPECT_EQ(224u, ctl().size());
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "ALONE"));
}

TEST_F(AddTest, FullIndexThatCannotGrowRefusesTheAddAndEveryProbeEnds) {
  ORDA_FCB* fcb = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_with_full_index("F65521", 65521, &fcb));
  Bytes before = read_host(host("F65521.IDX"));
  EXPECT_EQ(ORDA_FAIL, add(fcb, "NEWKEY", ORDA_OP_ADD));
  EXPECT_EQ(orda::kFailFull, fcb->fail_reason);
  EXPECT_EQ(ORDA_FAIL, add(fcb, "NEWKEY", ORDA_OP_ADD_SCAN));
  EXPECT_EQ(orda::kFailFull, fcb->fail_reason);
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, "NEWKEY"));
  EXPECT_EQ(before, read_host(host("F65521.IDX")));
  EXPECT_EQ(Bytes(112, 0), read_host(host("F65521.CTL")));
}

// A table whose every slot is taken (scanning adds fill slots without
// counting records) grows for the add that finds no room, as soon as it
// can: while the new index cannot be written the add is refused and
// nothing changes; once it can, the add goes in without any other step.
TEST_F(AddTest, AddWithNoRoomOnItsPathGrowsTheTableFirst) {
  ORDA_FCB* fcb = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_with_full_index("F7", 7, &fcb));
  Bytes before = read_host(host("F7.IDX"));
  dos::faults::write_nothing(1000, "F7.NDX");
  EXPECT_EQ(ORDA_FAIL, add(fcb, "NEWKEY"));
  EXPECT_EQ(orda::kFailIo, fcb->fail_reason);
  EXPECT_EQ(dos::kErrDiskFull, fcb->fail_dos_error);
  EXPECT_EQ(before, read_host(host("F7.IDX")));
  EXPECT_EQ(Bytes(112, 0), read_host(host("F7.CTL")));
  dos::faults::clear();

  ASSERT_EQ(0, add(fcb, "NEWKEY"));
  Bytes index = read_host(host("F7.IDX"));
  ASSERT_EQ((503u + 1) * 6, index.size());
  EXPECT_EQ(1, rec_count(index));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "NEWKEY"));
  // The seven entries of before came along.
  int carried = 0;
  for (uint32_t i = 1; i <= 503; ++i) carried += slot_at(index, i).crc == 0x1234 ? 1 : 0;
  EXPECT_EQ(7, carried);
}

// A data file that ends before records its index names (a damaged store)
// never lets an add write over one of them: the add cannot read the record
// its key's slot names, nor append below the records already counted.
TEST_F(AddTest, DataFileShorterThanItsIndexRefusesAdds) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "LOST.TXT"));
  ASSERT_EQ(0, add(fcb, "ALSO.TXT"));
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  std::filesystem::resize_file(host("STORE.CTL"), 112 + 50);
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
  Bytes index = idx();
  for (const char* key : {"lost.txt", "OTHER.TXT"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ORDA_FAIL, add(fcb, key));
    EXPECT_EQ(orda::kFailIo, fcb->fail_reason);
    EXPECT_EQ(dos::kErrReadFault, fcb->fail_dos_error);
    EXPECT_EQ(index, idx());
    EXPECT_EQ(162u, ctl().size());
  }
}

// An add whose write fails (here: the disk is full) leaves both files as
// they were: an appended record is cut off again, a record taken over gets
// its bytes back, a claimed deleted record is given up, the key's slot is
// put back.
TEST_F(AddTest, FailedWriteLeavesTheStoreAsItWas) {
  struct Case {
    const char* name;
    int16_t op;
    const char* file;  // the file whose write fails
    int skip;          // writes to it that succeed first
  };
  const Case cases[] = {
      {"append: record", ORDA_OP_ADD, "STORE.CTL", 0},
      {"append: slot", ORDA_OP_ADD, "STORE.IDX", 0},
      {"append: header", ORDA_OP_ADD, "STORE.IDX", 1},
      {"claim: record", ORDA_OP_ADD_SCAN, "STORE.CTL", 0},
      {"claim: slot", ORDA_OP_ADD_SCAN, "STORE.IDX", 1},
      {"claim: header", ORDA_OP_ADD_SCAN, "STORE.IDX", 2},
      {"revive: record", ORDA_OP_ADD, "STORE.CTL", 0},
      {"revive: header", ORDA_OP_ADD, "STORE.IDX", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(host("STORE.CTL"));
    std::filesystem::remove(host("STORE.IDX"));
    ORDA_FCB* fcb = create_store();
    ASSERT_EQ(0, add(fcb, "OLD.TXT", ORDA_OP_ADD, 0, 0x11));
    ASSERT_EQ(0, add(fcb, "KEEP.TXT"));
    ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "OLD.TXT"));
    const char* key = std::strncmp(c.name, "revive", 6) == 0 ? "OLD.TXT" : "NEW.TXT";
    Bytes data = ctl();
    Bytes index = idx();
    dos::faults::write_nothing(1, c.file, c.skip);
    EXPECT_EQ(ORDA_FAIL, add(fcb, key, c.op, 0, 0x22));
    EXPECT_EQ(orda::kFailIo, fcb->fail_reason);
    EXPECT_EQ(dos::kErrDiskFull, fcb->fail_dos_error);
    dos::faults::clear();
    EXPECT_EQ(data, ctl());
    EXPECT_EQ(index, idx());
    EXPECT_EQ(1, keyed(fcb, ORDA_OP_READ, "OLD.TXT"));
    EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, "NEW.TXT"));
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  }
}

TEST_F(AddTest, IndexTooShortForOneSlotFailsEveryKeyedOperation) {
  ORDA_FCB* fcb = create_store();
  std::filesystem::resize_file(host("STORE.IDX"), 11);
  EXPECT_EQ(ORDA_FAIL, add(fcb, "A"));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, "A"));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_DELETE, "A"));
  EXPECT_EQ(ORDA_FAIL, ORDA(ORDA_OP_REORG, fcb));
  EXPECT_EQ(112u, ctl().size());
}

TEST_F(AddTest, NumberKeyStore) {
  ORDA_FCB* fcb = make_fcb("NUMS", 16);
  fcb->KEY_TYPE = 1;
  fcb->KEY_OFFSET = 5;
  ASSERT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
  auto put = [&](uint32_t id, int16_t op) {
    std::memset(fcb->NUM_BUF, 0, 16);
    le::put32(fcb->NUM_BUF + 5, id);
    fcb->KEY_ID = id;
    std::snprintf(fcb->KEY, sizeof fcb->KEY, "N%u", unsigned(id % 10));
    return ORDA(op, fcb);
  };
  ASSERT_EQ(0, put(70000, ORDA_OP_ADD));
  ASSERT_EQ(0, put(80000, ORDA_OP_ADD));  // another id under the same text
  EXPECT_EQ(ORDA_FAIL, put(70000, ORDA_OP_ADD));
  Bytes data = read_host(host("NUMS.CTL"));
  ASSERT_EQ(48u, data.size());
  EXPECT_EQ(crc_of("N0"), le16(data, 16 + 9));

  std::memset(fcb->NUM_BUF, 0xEE, 16);
  fcb->KEY_ID = 80000;
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "n0"));
  EXPECT_EQ(0x80, fcb->NUM_BUF[5]);  // 80000 = 0x13880
  EXPECT_EQ(32, fcb->DAT_POS);
  fcb->KEY_CRC = crc_of("N0");
  fcb->KEY_ID = 70000;
  EXPECT_EQ(0, ORDA(ORDA_OP_READ_ID, fcb));
  EXPECT_EQ(16, fcb->DAT_POS);
  fcb->KEY_ID = 12345;
  EXPECT_EQ(ORDA_FAIL, ORDA(ORDA_OP_READ_ID, fcb));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_DELETE, "N0"));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_UNDELETE, "N0"));
}

}  // namespace
}  // namespace orda_test
