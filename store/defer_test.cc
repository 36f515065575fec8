#include "store/test_support.h"

using namespace orda;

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

  // A flush while the disk is full fails with the disk-full error; once the
  // disk has room again the held writes are still gone, and the damaged
  // store refuses further writes.
  void expect_flush_lost(ORDA_FCB* fcb) {
    EXPECT_EQ(ORDA_FAIL, flush_writes(fcb));
    EXPECT_EQ(orda::kFailIo, fcb->fail_reason);
    EXPECT_EQ(dos::kErrDiskFull, fcb->fail_dos_error);
    dos::faults::clear();
    EXPECT_EQ(ORDA_FAIL, add(fcb, "LATE.ZIP"));
    EXPECT_EQ(ORDA_FAIL, flush_writes(fcb));
  }
};

TEST_F(DeferTest, DeferredStoreEndsWithTheBytesOfOneWrittenAtOnce) {
  BEGIN_PRIME = 503;
  ORDA_FCB* plain = create_store("PLAIN");
  work(plain, false);
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, plain));

  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, defer_writes(fcb));
  dos::faults::clear();
  work(fcb, true);
  // Every operation saw the held writes; few reached the host, in blocks.
  EXPECT_LT(dos::faults::calls(dos::faults::Op::Write), 100);
  ASSERT_EQ(0, flush_writes(fcb));
  EXPECT_EQ(read_host(host("PLAIN.IDX")), idx());
  EXPECT_EQ(read_host(host("PLAIN.CTL")), ctl());
  EXPECT_EQ(read_host(host("PLAIN.BAK")), read_host(host("STORE.BAK")));
  EXPECT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(read_host(host("PLAIN.CTL")), ctl());
}

TEST_F(DeferTest, CloseWritesWhatIsHeld) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, defer_writes(fcb));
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
  ASSERT_EQ(0, defer_writes(fcb));
  ASSERT_EQ(0, add(fcb, "A.ZIP"));
  ASSERT_EQ(0, add(fcb, "B.ZIP"));
  dos::faults::write_nothing(1000, "STORE.CTL");
  expect_flush_lost(fcb);
  EXPECT_EQ(ORDA_FAIL, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(orda::kFailIo, fcb->fail_reason);
}

TEST_F(DeferTest, HeldIndexWritesWaitForTheFlushWhichFailsWhenTheyFail) {
  BEGIN_PRIME = 4127;  // room for every key: no index swap on the way
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, defer_writes(fcb));
  dos::faults::write_nothing(1000, "STORE.IDX");
  char key[16];
  // The data goes out in several blocks; the index changes wait.
  for (int i = 0; i < 1500; ++i) {
    std::snprintf(key, sizeof key, "K%05d.ZIP", i);
    ASSERT_EQ(0, add(fcb, key)) << key;
  }
  EXPECT_GT(ctl().size(), 112u * 1000);
  expect_flush_lost(fcb);
}

TEST_F(DeferTest, OnlyAnOpenUnsharedStoreDefers) {
  ORDA_FCB* closed = make_fcb();
  EXPECT_EQ(ORDA_FAIL, defer_writes(closed));
  EXPECT_EQ(orda::kFailNotOpen, closed->fail_reason);
  ORDA_FCB* shared = create_store();
  shared->LAN_FLAG = 1;
  EXPECT_EQ(ORDA_FAIL, defer_writes(shared));
  EXPECT_EQ(orda::kFailLock, shared->fail_reason);
  dos::faults::clear();
  ASSERT_EQ(0, add(shared, "SEEN.ZIP"));
  EXPECT_EQ(3, dos::faults::calls(dos::faults::Op::Write));  // record, slot, header
}

// Deferred and plain stores doing the same work on keys that share one CRC,
// so that every add on their path compares keys with records that left the
// held data in earlier blocks.
class DeferCollisionTest : public StoreTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  // Key i of the colliding set (in lower case when asked), or filler key j
  // (-1 - i), with fill byte fill, into the store's layout, then op.
  int16_t put(ORDA_FCB* fcb, int i, bool lower, uint8_t fill, int16_t op = ORDA_OP_ADD) {
    if (fcb->KEY_TYPE != 0) {
      // Number keys: the text places the record, the id is the key.
      const uint32_t id = i >= 0 ? uint32_t(i) * 10 + 3 : uint32_t(1000000 - i);
      std::memset(fcb->NUM_BUF, fill, 16);
      fcb->NUM_BUF[0] = 0;
      le::put32(fcb->NUM_BUF + 5, id);
      fcb->KEY_ID = id;
      std::snprintf(fcb->KEY, sizeof fcb->KEY, i >= 0 ? "N3" : "F%d", -i);
      return ORDA(op, fcb);
    }
    std::string key = i >= 0 ? keys_[size_t(i)] : "F" + std::to_string(-i) + ".ZIP";
    if (lower)
      for (char& c : key) c = char(std::tolower(uint8_t(c)));
    return add(fcb, key.c_str(), op, 0, fill);
  }

  int16_t lookup(ORDA_FCB* fcb, int i) {
    if (fcb->KEY_TYPE == 0) return keyed(fcb, ORDA_OP_READ, keys_[size_t(i)].c_str());
    fcb->KEY_ID = uint32_t(i) * 10 + 3;
    std::snprintf(fcb->KEY, sizeof fcb->KEY, "N3");
    return ORDA(ORDA_OP_READ_ID, fcb);
  }

  // Every result of the work, in order; *reads gets the host reads made by
  // adds of new keys along a path of 12 older ones, *duplicate_reads those
  // made by adds of the keys again.
  std::vector<int> work(ORDA_FCB* fcb, int* reads, int* duplicate_reads) {
    std::vector<int> results;
    auto note = [&](int16_t result) {
      results.push_back(result);
      results.push_back(result == 0 ? 0 : fcb->fail_reason);
    };
    // A text record takes 112 bytes, a number record 16: either way the
    // colliding records go out in several blocks.
    const int fillers = fcb->KEY_TYPE == 0 ? 100 : 500;
    for (int i = 0; i < 12; ++i) {
      note(put(fcb, i, i % 2 == 1, uint8_t(i)));
      for (int j = 0; j < fillers; ++j) note(put(fcb, -1 - (i * fillers + j), false, 0x11));
    }
    dos::faults::clear();
    for (int i = 12; i < 15; ++i) note(put(fcb, i, false, uint8_t(i)));
    *reads = dos::faults::calls(dos::faults::Op::Read);
    // Duplicates, also in the other case of the letters stored.
    dos::faults::clear();
    for (int i = 0; i < 15; ++i) note(put(fcb, i, i % 3 == 1, 0x22));
    *duplicate_reads = dos::faults::calls(dos::faults::Op::Read);
    note(lookup(fcb, 3) == ORDA_FAIL ? ORDA_FAIL : 0);
    // A deleted record taken over on the key's own path, one claimed by an
    // add of another key, and the first key then added again.
    auto set_key = [&](int i) {
      if (fcb->KEY_TYPE == 0) {
        std::snprintf(fcb->KEY, sizeof fcb->KEY, "%s", keys_[size_t(i)].c_str());
      } else {
        fcb->KEY_ID = uint32_t(i) * 10 + 3;
        std::snprintf(fcb->KEY, sizeof fcb->KEY, "N3");
      }
    };
    if (fcb->KEY_TYPE == 0) {
      set_key(3);
      note(ORDA(ORDA_OP_DELETE, fcb));
      set_key(7);
      note(ORDA(ORDA_OP_DELETE, fcb));
    }
    note(put(fcb, 7, false, 0x77));
    note(put(fcb, 15, false, 0x30, ORDA_OP_ADD_SCAN));
    note(put(fcb, 3, true, 0x33));
    note(put(fcb, 15, true, 0x44));
    for (int i = 0; i <= 15; ++i) {
      note(lookup(fcb, i) == ORDA_FAIL ? ORDA_FAIL : 0);
      results.push_back(fcb->KEY_TYPE == 0 ? fcb->REC_BUF[100] : 0);
    }
    return results;
  }

  ORDA_FCB* store(const char* name) {
    ORDA_FCB* fcb = make_fcb(name, GetParam() == 0 ? 112 : 16);
    if (GetParam() != 0) {
      fcb->KEY_TYPE = 1;
      fcb->KEY_OFFSET = 5;
    }
    EXPECT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
    return fcb;
  }

  const std::vector<std::string> keys_ = colliding_keys(16);
};

TEST_P(DeferCollisionTest, DuplicatesFoundWithoutReadingBackWhatWasWritten) {
  BEGIN_PRIME = 503;
  ORDA_FCB* plain = store("PLAIN");
  int plain_reads = 0;
  int plain_duplicate_reads = 0;
  const std::vector<int> expected = work(plain, &plain_reads, &plain_duplicate_reads);
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, plain));
  // The plain store compared the keys by reading the records.
  EXPECT_GE(plain_reads, 3 * 12);
  EXPECT_GE(plain_duplicate_reads, 15);

  ORDA_FCB* fcb = store("STORE");
  ASSERT_EQ(0, defer_writes(fcb));
  int reads = -1;
  int duplicate_reads = -1;
  EXPECT_EQ(expected, work(fcb, &reads, &duplicate_reads));
  EXPECT_EQ(0, reads);
  // A text key written this run is kept beside its mark: a duplicate is
  // told without reading its record back either.
  if (GetParam() == 0) {
    EXPECT_EQ(0, duplicate_reads);
  }
  ASSERT_EQ(0, flush_writes(fcb));
  EXPECT_EQ(read_host(host("PLAIN.IDX")), idx());
  EXPECT_EQ(read_host(host("PLAIN.CTL")), ctl());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DeferCollisionTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "TextKeys" : "NumberKeys"; });

TEST_F(DeferTest, RecordsWrittenBeforeDeferringAreStillCompared) {
  const std::vector<std::string> keys = colliding_keys(2);
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, keys[0].c_str()));
  ASSERT_EQ(0, defer_writes(fcb));
  ASSERT_EQ(0, add(fcb, keys[1].c_str()));
  std::string lower = keys[0];
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  EXPECT_EQ(ORDA_FAIL, add(fcb, lower.c_str()));
  EXPECT_EQ(orda::kFailDuplicate, fcb->fail_reason);
  EXPECT_EQ(ORDA_FAIL, add(fcb, keys[1].c_str()));
  EXPECT_EQ(orda::kFailDuplicate, fcb->fail_reason);
}

// Keys of up to 14 characters are kept whole; longer ones are compared by
// reading the record back. Either way a duplicate, in any case of its
// letters, is refused and a key that only begins alike is not.
TEST_F(DeferTest, ShortAndLongKeysAreToldApartAlike) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, defer_writes(fcb));
  const char* const keys[] = {"A", "ABCDEFGH.ZIP", "ABCDEFGHIJ.ZIP", "ABCDEFGHIJK.ZIP",
                              "A-KEY-OF-TWENTY-SIX-LETTERS"};
  for (const char* key : keys) ASSERT_EQ(0, add(fcb, key)) << key;
  // Records held for writing would be found there.
  ASSERT_EQ(0, flush_writes(fcb));
  for (const char* key : keys) {
    std::string lower = key;
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    for (const std::string& again : {std::string(key), lower}) {
      dos::faults::clear();
      EXPECT_EQ(ORDA_FAIL, add(fcb, again.c_str())) << again;
      EXPECT_EQ(orda::kFailDuplicate, fcb->fail_reason) << again;
      EXPECT_EQ(strlen(key) > 14, dos::faults::calls(dos::faults::Op::Read) > 0) << again;
    }
    EXPECT_EQ(0, add(fcb, (std::string(key) + "X").c_str())) << key;
  }
}

TEST_F(DeferTest, RecordsChangedBehindTheStoreAreReadAgain) {
  const std::vector<std::string> keys = colliding_keys(2);
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, defer_writes(fcb));
  ASSERT_EQ(0, add(fcb, keys[0].c_str()));
  ASSERT_EQ(0, flush_writes(fcb));
  // The host puts another key with the same CRC into the record.
  uint8_t record[112] = {};
  std::snprintf(reinterpret_cast<char*>(record) + 1, 80, "%s", keys[1].c_str());
  ASSERT_EQ(0, SEEKFILE(fcb->DAT_HANDLE, 112, dos::kSeekSet));
  ASSERT_EQ(112, WRITEFILE(fcb->DAT_HANDLE, record, 112));
  EXPECT_EQ(ORDA_FAIL, add(fcb, keys[1].c_str()));
  EXPECT_EQ(orda::kFailDuplicate, fcb->fail_reason);
  EXPECT_EQ(0, add(fcb, keys[0].c_str()));
}

}  // namespace
}  // namespace orda_test
