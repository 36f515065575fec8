#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

using ExpandTest = StoreTest;

std::string key_n(int i) { return "FILE" + std::to_string(i) + ".ZIP"; }

void add_keys(ORDA_FCB* fcb, int from, int to) {
  for (int i = from; i < to; ++i) ASSERT_EQ(0, StoreTest::add(fcb, key_n(i).c_str())) << i;
}

void expect_all_found(ORDA_FCB* fcb, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(0, StoreTest::keyed(fcb, ORDA_OP_READ, key_n(i).c_str())) << key_n(i);
    ASSERT_EQ(key_n(i), reinterpret_cast<char*>(fcb->REC_BUF + 1));
  }
}

// Writes REC_COUNT into the header slot of an index file.
void set_count(const std::string& path, uint16_t count) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(2);
  uint8_t bytes[2];
  le::put16(bytes, count);
  f.write(reinterpret_cast<const char*>(bytes), 2);
}

// The backup is the 503-slot index as the growing add left it before the
// expansion: the index before the add, plus the new key's slot and the new
// count.
void expect_backup_of(const Bytes& before, const Bytes& bak) {
  ASSERT_EQ(before.size(), bak.size());
  EXPECT_EQ(le16(before, 2) + 1, le16(bak, 2));
  int changed_slots = 0;
  for (size_t at = 6; at < bak.size(); at += 6) {
    changed_slots += !std::equal(bak.begin() + at, bak.begin() + at + 6, before.begin() + at);
  }
  EXPECT_EQ(1, changed_slots);
}

TEST_F(ExpandTest, GrowsOnThe378thAppendWithTheLibraryTable) {
  ORDA_FCB* fcb = create_store();
  add_keys(fcb, 0, 377);
  Bytes before = idx();
  EXPECT_EQ(3024u, before.size());
  ASSERT_EQ(0, add(fcb, key_n(377).c_str()));
  Bytes after = idx();
  EXPECT_EQ(12108u, after.size());
  EXPECT_EQ(2017, HASH_MAX);
  EXPECT_EQ(Bytes({0, 0, 0x7A, 0x01, 0, 0}), Bytes(after.begin(), after.begin() + 6));  // 378
  expect_backup_of(before, read_host(host("STORE.BAK")));
  EXPECT_FALSE(exists("STORE.NDX"));
  EXPECT_EQ(0, fcb->swap_error);
  expect_all_found(fcb, 378);
  // Every entry sits on its own probe sequence for the new size.
  for (int i = 0; i < 378; ++i) {
    uint16_t crc = crc_of(key_n(i));
    storecheck::Probe path(crc, 2017);
    auto at = [&](int field) { return le16(after, (path.value() + 1u) * 6 + field); };
    while (at(2) != crc || at(4) == 0) {
      ASSERT_NE(0, at(4)) << "empty slot before " << key_n(i);
      ASSERT_TRUE(path.next()) << key_n(i) << " is not on its path";
    }
  }
  ORDA(ORDA_OP_CLOSE, fcb);
  ORDA_FCB* again = make_fcb();
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, again));
  expect_all_found(again, 378);
}

TEST_F(ExpandTest, BackupHoldsTheOldIndexAndReplacesAnEarlierOne) {
  { std::ofstream(host("STORE.BAK")) << "stale backup"; }
  ORDA_FCB* fcb = create_store();
  add_keys(fcb, 0, 377);
  Bytes before = idx();
  ASSERT_EQ(0, add(fcb, key_n(377).c_str()));
  expect_backup_of(before, read_host(host("STORE.BAK")));
}

// Where the file system refuses hard links (FAT, exFAT, some network
// shares), the backup is a copy of the old index and the index still
// grows, shared or not.
TEST_F(ExpandTest, GrowsWhereHardLinksAreRefused) {
  for (uint16_t error : {dos::kErrAccessDenied, dos::kErrNotSameDevice, dos::kErrGeneralFailure}) {
    for (int16_t lan : {0, 1}) {
      SCOPED_TRACE(std::to_string(error) + " LAN " + std::to_string(lan));
      std::filesystem::remove(host("STORE.CTL"));
      std::filesystem::remove(host("STORE.IDX"));
      std::filesystem::remove(host("STORE.BAK"));
      ORDA_FCB* fcb = create_store();
      fcb->LAN_FLAG = lan;
      add_keys(fcb, 0, 377);
      Bytes before = idx();
      dos::faults::fail(dos::faults::Op::Link, 1000, error);
      ASSERT_EQ(0, add(fcb, key_n(377).c_str()));
      EXPECT_EQ(0, fcb->swap_error);
      expect_backup_of(before, read_host(host("STORE.BAK")));
      expect_all_found(fcb, 378);
      dos::faults::clear();
      ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
    }
  }
}

TEST_F(ExpandTest, GrowsOnThe235thAppendWithTheCatalogueTable) {
  const uint16_t table[7] = {313, 1051, 4127, 8123, 16127, 24121, 65521};
  set_primes(table);
  BEGIN_PRIME = 313;
  ORDA_FCB* fcb = create_store();
  add_keys(fcb, 0, 234);
  EXPECT_EQ(1884u, idx().size());
  ASSERT_EQ(0, add(fcb, key_n(234).c_str()));
  EXPECT_EQ((1051u + 1) * 6, idx().size());
  expect_all_found(fcb, 235);
}

TEST_F(ExpandTest, NextSizesUpToTheLargestAndNoFurther) {
  const uint16_t table[7] = {313, 1051, 4127, 8123, 16127, 24121, 65521};
  set_primes(table);
  struct Case {
    uint16_t from, to;
  } cases[] = {{8123, 16127}, {16127, 24121}, {24121, 65521}, {65521, 65521}};
  for (const Case& c : cases) {
    BEGIN_PRIME = c.from;
    std::string name = "G" + std::to_string(c.from);
    ORDA_FCB* fcb = create_store(name.c_str());
    ASSERT_EQ(0, add(fcb, "FIRST"));
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
    // Just below the threshold: the next append grows the index.
    uint16_t threshold = uint16_t((3u * c.from) >> 2);
    set_count(host(name + ".IDX"), threshold);
    std::filesystem::resize_file(host(name + ".CTL"), (threshold + 1u) * 112);
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
    ASSERT_EQ(0, add(fcb, "SECOND"));
    Bytes index = read_host(host(name + ".IDX"));
    EXPECT_EQ((size_t(c.to) + 1) * 6, index.size()) << c.from;
    EXPECT_EQ(threshold + 1, le16(index, 2));
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "FIRST"));
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "SECOND"));
    // Above 65000 slots an index stays as it is, add after add.
    if (c.from == 65521) {
      EXPECT_FALSE(exists(name + ".BAK"));
      ASSERT_EQ(0, add(fcb, "THIRD"));
      EXPECT_EQ((size_t(65521) + 1) * 6, read_host(host(name + ".IDX")).size());
    }
  }
}

TEST_F(ExpandTest, DeletedEntriesAreCarriedAndReclaimedOnesDropped) {
  ORDA_FCB* fcb = create_store();
  add_keys(fcb, 0, 300);
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, key_n(5).c_str()));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, key_n(6).c_str()));
  // A scanning add takes over one deleted record; its slot becomes reclaimed.
  ASSERT_EQ(0, add(fcb, "TAKER.ZIP", ORDA_OP_ADD_SCAN));
  int reclaimed_before = 0;
  Bytes index = idx();
  for (size_t at = 6; at < index.size(); at += 6) reclaimed_before += index[at + 1];
  ASSERT_EQ(1, reclaimed_before);
  add_keys(fcb, 300, 379);
  Bytes grown = idx();
  ASSERT_EQ(12108u, grown.size());
  int entries = 0;
  for (size_t at = 6; at < grown.size(); at += 6) {
    EXPECT_EQ(0, grown[at + 1]) << "reclaimed slot carried over";
    entries += le16(grown, at + 4) != 0;
  }
  EXPECT_EQ(379 + 1 - 1, entries);  // 379 keys and TAKER, less the reclaimed one
  // One of the two deleted keys lost its record to TAKER; the other can
  // still be undeleted.
  int undeletable = 0;
  for (int i : {5, 6}) undeletable += keyed(fcb, ORDA_OP_UNDELETE, key_n(i).c_str()) == 0;
  EXPECT_EQ(1, undeletable);
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "TAKER.ZIP"));
}

TEST_F(ExpandTest, LeftoverNewIndexFromAnInterruptedRunIsOverwritten) {
  ORDA_FCB* fcb = create_store();
  { std::ofstream(host("STORE.NDX")) << "half-written index from a crash"; }
  add_keys(fcb, 0, 378);
  EXPECT_EQ(12108u, idx().size());
  EXPECT_FALSE(exists("STORE.NDX"));
  expect_all_found(fcb, 378);
}

}  // namespace
}  // namespace orda_test
