// An unshared store answers from what it keeps in memory; a shared one reads
// its files every time. Run side by side on the same operations, with
// writes that fail now and then, the two must return the same and leave the
// same bytes.
#include <random>

#include "store/test_support.h"

namespace orda_test {
namespace {

class MemoTest : public StoreTest, public ::testing::WithParamInterface<int> {
 public:
  // The store of `dir`, with a small size table so that expansions come
  // often.
  ORDA_FCB* store_in(const std::string& dir, int16_t lan) {
    std::filesystem::create_directory(host(dir));
    ORDA_FCB* fcb = make_fcb();
    std::strcat(fcb->DB_PATH, (dir + "\\").c_str());
    fcb->LAN_FLAG = lan;
    EXPECT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
    return fcb;
  }

  Bytes file(const std::string& dir, const char* ext) const {
    return read_host(host(dir + "/STORE." + ext));
  }
};

TEST_P(MemoTest, UnsharedStoreAgreesWithSharedOneEvenAfterFailedWrites) {
  const uint16_t table[7] = {7, 13, 31, 61, 127, 251, 509};
  ORDA_SET_PRIMES(table);
  BEGIN_PRIME = 7;
  std::mt19937 rng{uint32_t(GetParam())};
  ORDA_FCB* alone = store_in("ALONE", 0);
  ORDA_FCB* shared = store_in("SHARED", 1);
  std::memset(alone->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  std::memset(shared->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  for (int step = 0; step < 600; ++step) {
    std::string key = "M" + std::to_string(rng() % 120) + ".ZIP";
    int what = int(rng() % 100);
    int fault = int(rng() % 12);
    int skip = int(rng() % 4);
    int16_t add_op = rng() % 2 ? ORDA_OP_ADD : ORDA_OP_ADD_SCAN;
    int16_t results[2];
    ORDA_FCB* both[2] = {alone, shared};
    for (int s = 0; s < 2; ++s) {
      ORDA_FCB* fcb = both[s];
      const char* dir = s == 0 ? "ALONE" : "SHARED";
      dos::faults::clear();
      // Both kinds of store make the same writes in the same order, so the
      // same write fails in both.
      if (fault == 0) dos::faults::write_nothing(1, dir, skip);
      if (fault == 1) dos::faults::fail(dos::faults::Op::Write, 1000, dos::kErrWriteFault, dir, skip);
      if (what < 45) {
        results[s] = add(fcb, key.c_str(), add_op);
      } else if (what < 75) {
        results[s] = keyed(fcb, ORDA_OP_READ, key.c_str());
      } else if (what < 88) {
        results[s] = keyed(fcb, ORDA_OP_DELETE, key.c_str());
      } else if (what < 97) {
        results[s] = keyed(fcb, ORDA_OP_UNDELETE, key.c_str());
      } else {
        results[s] = ORDA(ORDA_OP_REORG, fcb);
      }
      dos::faults::clear();
    }
    SCOPED_TRACE("step " + std::to_string(step) + " key " + key);
    ASSERT_EQ(results[1], results[0]);
    ASSERT_EQ(0, std::memcmp(shared->REC_BUF, alone->REC_BUF, 112));
    ASSERT_EQ(file("SHARED", "CTL"), file("ALONE", "CTL"));
    ASSERT_EQ(file("SHARED", "IDX"), file("ALONE", "IDX"));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MemoTest, ::testing::Range(1, 7));

TEST_F(StoreTest, UnsharedStoreProbesWithoutReadingTheIndex) {
  ORDA_FCB* fcb = create_store();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(0, add(fcb, ("K" + std::to_string(i)).c_str()));
  dos::faults::clear();
  // Appends write the record, the key's slot and the header, and read
  // nothing but the records whose CRC matches.
  for (int i = 300; i < 350; ++i) ASSERT_EQ(0, add(fcb, ("K" + std::to_string(i)).c_str()));
  EXPECT_EQ(150, dos::faults::calls(dos::faults::Op::Write));
  EXPECT_GT(5, dos::faults::calls(dos::faults::Op::Read));
  // A store that becomes shared reads its files again.
  fcb->LAN_FLAG = 1;
  dos::faults::clear();
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "K7"));
  EXPECT_LE(2, dos::faults::calls(dos::faults::Op::Read));
}

// Writes of this program that are not the control block's own (the host's
// header, another control block open on the same store) are seen at the
// next operation.
TEST_F(StoreTest, UnsharedStoreSeesOtherWritesOfTheProgram) {
  ORDA_FCB* a = create_store();
  ORDA_FCB* b = make_fcb();
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, b));
  ASSERT_EQ(0, add(a, "ONE"));
  EXPECT_EQ(0, keyed(b, ORDA_OP_READ, "ONE"));
  ASSERT_EQ(0, keyed(b, ORDA_OP_DELETE, "ONE"));
  EXPECT_EQ(1, keyed(a, ORDA_OP_READ, "ONE"));
  ASSERT_EQ(0, add(b, "TWO"));
  EXPECT_EQ(ORDA_FAIL, add(a, "TWO"));
  ASSERT_EQ(0, add(a, "THREE"));
  EXPECT_EQ(3, le16(idx(), 2));
  // A host that writes past the records through the data handle: the next
  // append goes after what it wrote.
  ASSERT_EQ(0, add(b, "FOUR"));
  uint8_t extra[112] = {};
  SEEKFILE(b->DAT_HANDLE, 5 * 112, 0);
  ASSERT_EQ(112, WRITEFILE(b->DAT_HANDLE, extra, 112));
  ASSERT_EQ(0, add(b, "FIVE"));
  EXPECT_EQ(6 * 112, b->DAT_POS);
  EXPECT_EQ(7u * 112, ctl().size());
}

}  // namespace
}  // namespace orda_test
