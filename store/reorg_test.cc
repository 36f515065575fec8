#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

using ReorgTest = StoreTest;

std::string doc_key(int i) { return "DOC" + std::to_string(i) + ".TXT"; }

TEST_F(ReorgTest, DropsReclaimedSlotsAndKeepsEveryKey) {
  ORDA_FCB* fcb = create_store();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(0, add(fcb, doc_key(i).c_str()));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, doc_key(i).c_str()));
  // Twenty scanning adds reclaim twenty of the deleted records.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(0, add(fcb, ("NEW" + std::to_string(i)).c_str(), ORDA_OP_ADD_SCAN));
  std::vector<std::pair<std::string, int16_t>> expected;
  for (int i = 0; i < 200; ++i) expected.push_back({doc_key(i), keyed(fcb, ORDA_OP_READ, doc_key(i).c_str())});
  for (int i = 0; i < 20; ++i) expected.push_back({"NEW" + std::to_string(i), 0});
  Bytes index = idx(), data = ctl();
  // Most of them reclaim a record off their path (some meet a deleted slot
  // on their own path and take it over instead).
  int reclaimed = 0, carried = 0;
  for (size_t at = 6; at < index.size(); at += 6) {
    reclaimed += index[at + 1] != 0;
    carried += index[at + 1] == 0 && le16(index, at + 4) != 0;
  }
  ASSERT_GT(reclaimed, 10);

  ASSERT_EQ(0, ORDA(ORDA_OP_REORG, fcb));
  Bytes rebuilt = idx();
  EXPECT_EQ(index.size(), rebuilt.size());
  EXPECT_EQ(Bytes(index.begin(), index.begin() + 6), Bytes(rebuilt.begin(), rebuilt.begin() + 6));
  EXPECT_EQ(data, ctl());
  EXPECT_EQ(index, read_host(host("STORE.BAK")));
  EXPECT_FALSE(exists("STORE.NDX"));
  int entries = 0;
  for (size_t at = 6; at < rebuilt.size(); at += 6) {
    EXPECT_EQ(0, rebuilt[at + 1]);
    entries += le16(rebuilt, at + 4) != 0;
  }
  EXPECT_EQ(carried, entries);
  for (const auto& [key, result] : expected) EXPECT_EQ(result, keyed(fcb, ORDA_OP_READ, key.c_str())) << key;
}

TEST_F(ReorgTest, EmptyIndexStaysEmptyWithItsHeader) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, ORDA(ORDA_OP_REORG, fcb));
  EXPECT_EQ(Bytes(3024, 0), idx());
  EXPECT_EQ(Bytes(3024, 0), read_host(host("STORE.BAK")));
}

TEST_F(ReorgTest, EntriesMeetingAtOneSlotKeepTheirOldOrder) {
  // Two keys with the same first slot and different CRCs, placed so that the
  // one at the higher old position is the one that got the first slot.
  std::vector<std::string> first(503);
  std::string a, b;
  for (int i = 0; b.empty(); ++i) {
    std::string key = "S" + std::to_string(i);
    uint16_t crc = crc_of(key);
    std::string& seen = first[crc % 503];
    if (!seen.empty() && crc_of(seen) != crc) {
      a = seen;
      b = key;
    } else if (seen.empty()) {
      seen = key;
    }
  }
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, a.c_str()));
  ASSERT_EQ(0, add(fcb, b.c_str()));
  Bytes index = idx();
  uint32_t start = crc_of(a) % 503 + 1;
  storecheck::Probe path_b(crc_of(b), 503);
  path_b.next();
  uint32_t b_slot = path_b.value() + 1u;
  ASSERT_EQ(crc_of(b), le16(index, b_slot * 6 + 2));
  ASSERT_EQ(0, ORDA(ORDA_OP_REORG, fcb));
  Bytes rebuilt = idx();
  // The entry at the lower old position takes the shared first slot.
  uint32_t low = std::min(start, b_slot), high = std::max(start, b_slot);
  uint16_t low_crc = le16(index, low * 6 + 2);
  EXPECT_EQ(low_crc, le16(rebuilt, start * 6 + 2));
  if (low == b_slot) {
    EXPECT_NE(0, le16(rebuilt, high * 6 + 4)) << "first slot's owner moved away";
  }
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, a.c_str()));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, b.c_str()));
}

}  // namespace
}  // namespace orda_test
