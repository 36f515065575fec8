/*
 * Runs check_store over stores built in memory and compares the problems, counts and printed
 * summary with what each store should give. The sound stores must yield an empty problem list. The
 * damaged ones start from one healthy five-record store, have one change applied to their raw
 * index or data bytes, and must then report a given line. Further cases build their own stores for
 * colliding CRCs, records long enough to keep a CRC, other table sizes, number keys and a store
 * with no records.
 */
#include "storecheck/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/bytes.h"
#include "storecheck/test_store.h"

namespace storecheck {
namespace {

// The list's order matters: the expected text for a table of 504 slots spells these sizes out as
// joined here.
const std::vector<uint16_t> kLibraryPrimes{503, 2017, 4127, 8123, 16127, 32749, 65521};

std::string all(const CheckResult& r) {
  std::string s;
  for (const auto& p : r.problems) s += p + "\n";
  return s;
}

// A store with what a working library leaves: live records, a deleted one,
// and a reclaimed slot whose record went to another key.
TestStore healthy() {
  TestStore t;
  t.add("ABC");
  t.add("readme.txt");
  t.add("GONE.ZIP", 1);
  t.add("CA");
  // Added as deleted so that its slot exists first. That slot is looked up before the record gets
  // a second slot, while slot_of(old) has one answer.
  uint16_t old = t.add("OLD.ARC", 1);
  // The old key's slot was reclaimed when its record went to NEW.ARC, whose
  // slot was written at the end of its own path.
  t.set_slot(t.slot_of(old), 1, 1, key_crc("OLD.ARC"), old);
  // Zeroing the whole 112-byte record also clears the deleted mark in byte 0 and leaves a NUL
  // after the seven letters copied next, which text_key needs to find the key's end.
  std::memset(t.record(old), 0, 112);
  std::memcpy(t.record(old) + 1, "NEW.ARC", 7);
  t.index(old, key_crc("NEW.ARC"));
  return t;
}

TEST(Check, HealthyStoreIsClean) {
  TestStore t = healthy();
  CheckResult r = check_store(t.image(), t.layout(), kLibraryPrimes);
  EXPECT_TRUE(r.problems.empty()) << all(r);
  // Five adds make five records, of which GONE.ZIP stays deleted. The sixth entry is the second
  // slot naming record 5, and the reclaimed one still counts as an entry.
  EXPECT_EQ(r.records, 5u);
  EXPECT_EQ(r.live_records, 4u);
  EXPECT_EQ(r.entries, 6u);
  EXPECT_EQ(r.reclaimed, 1u);
  std::ostringstream out;
  print_check(r, out);
  EXPECT_EQ(out.str(), "clean: 5 records (4 live), 6 index entries (1 reclaimed) in 503 slots, a size of the PRIME table\n");
}

// What a store may hold that is no fault: bytes after the last whole slot
// (never read as a slot), and a reclaimed slot whose record, long given to
// another key, went with the end of the data file.
TEST(Check, WhatTheStoreNeverReadsIsNoProblem) {
  TestStore t = healthy();
  // The bytes pile up from one to five. A sixth would complete a slot and make the table 504 slots
  // long, which is a problem of its own.
  for (int extra = 1; extra < 6; ++extra) {
    t.image().idx.push_back(0x5A);
    CheckResult r = check_store(t.image(), t.layout(), kLibraryPrimes);
    EXPECT_TRUE(r.problems.empty()) << extra << " trailing bytes: " << all(r);
    EXPECT_EQ(r.table_size, 503);
  }
  t = healthy();
  for (uint32_t j = 1; j <= t.image().table_size(); ++j) {
    Slot s = t.image().slot(j);
    // Record 60000 is far past the five that exist. The slot keeps its CRC and reclaimed flag, so
    // it stays on the probe path, and the check leaves it before comparing its record number.
    if (s.reclaimed) t.set_slot(j, s.deleted, s.reclaimed, s.crc, 60000);
  }
  CheckResult r = check_store(t.image(), t.layout(), kLibraryPrimes);
  EXPECT_TRUE(r.problems.empty()) << all(r);
  EXPECT_EQ(r.reclaimed, 1u);
}

TEST(Check, CollidingKeysFurtherAlongThePathAreClean) {
  TestStore t;
  // Two keys with one CRC: the second lands on the next slot of the path.
  std::string a = "A", b;
  // The CRC has 16 bits, so 100,000 different keys are ample to meet one given value. The texts
  // differ, so the pair shares a CRC without being duplicate keys.
  for (int i = 0; i < 100000 && b.empty(); ++i) {
    std::string k = "K" + std::to_string(i);
    if (key_crc(k) == key_crc("A")) b = k;
  }
  ASSERT_FALSE(b.empty());
  t.add(a);
  t.add(b);
  CheckResult r = check_store(t.image(), t.layout(), kLibraryPrimes);
  EXPECT_TRUE(r.problems.empty()) << all(r);
}

struct Damage {
  const char* name;
  std::function<void(TestStore&)> apply;
  const char* expected;  // a problem line contains this
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class CheckFinds : public ::testing::TestWithParam<Damage> {};

// The expected text is sought anywhere among the problems, since one change can break several
// rules: a slot moved or emptied may leave more than one line.
TEST_P(CheckFinds, TheDamage) {
  TestStore t = healthy();
  GetParam().apply(t);
  CheckResult r = check_store(t.image(), t.layout(), kLibraryPrimes);
  EXPECT_NE(all(r).find(GetParam().expected), std::string::npos) << all(r);
  std::ostringstream out;
  print_check(r, out);
  EXPECT_NE(out.str().find("problem"), std::string::npos);
}

// Offsets into idx count 6 bytes a slot, with slot 0 as the header: REC_COUNT is at byte 2, and
// slot j's CRC at j * 6 + 2. The data file is a header and five records of 112 bytes, 672 in all,
// so one more byte gives 673.
const Damage kDamages[] = {
    {"SlotCrcAltered",
     [](TestStore& t) { le::put16(&t.image().idx[t.slot_of(1) * 6 + 2], 0x1234); },
     "slot 154: CRC 1234 does not match the key \"ABC\" of record 1 (CRC 3994)"},
    {"RecordKeyAltered", [](TestStore& t) { t.record(2)[1] = 'X'; }, "does not match the key \"Xeadme.txt\" of record 2"},
    {"LiveRecordNotIndexed",
     [](TestStore& t) { t.append("LOST.DOC", 0, key_crc("LOST.DOC")); },
     "record 6 (key \"LOST.DOC\") is live but not indexed"},
    {"SlotEmptied", [](TestStore& t) { t.set_slot(t.slot_of(4), 0, 0, 0, 0); }, "record 4 (key \"CA\") is live but not indexed"},
    {"TwoLiveRecordsOneKey", [](TestStore& t) { t.add("abc"); },
     "records 1 and 6 are both live with the key \"abc\""},
    {"RecCountHigh", [](TestStore& t) { le::put16(&t.image().idx[2], 7); },
     "REC_COUNT 7 disagrees with the data file's 5 records"},
    {"RecCountLow", [](TestStore& t) { le::put16(&t.image().idx[2], 4); },
     "REC_COUNT 4 disagrees with the data file's 5 records"},
    {"TableSizeNotPrime",
     [](TestStore& t) { t.image().idx.resize(t.image().idx.size() + 6); },
     "table size 504 is not in the PRIME table (503,2017,4127,8123,16127,32749,65521)"},
    {"SlotOffItsPath",
     [](TestStore& t) {
       // Moves ABC's entry from slot 154 to 159. A walk for CRC 3994 then stops at the emptied
       // slot 154, so slot 159 is not marked as reached.
       uint32_t j = t.slot_of(1);
       Slot s = t.image().slot(j);
       t.set_slot(j, 0, 0, 0, 0);
       t.set_slot(j + 5, s.deleted, s.reclaimed, s.crc, s.rec_no);
     },
     "slot 159 (CRC 3994) lies off its key's probe path"},
    {"SlotBeyondDataFile", [](TestStore& t) { t.set_slot(7, 0, 0, 0x1111, 9); },
     "slot 7 names record 9 beyond the data file's 5 records"},
    {"DeletedMarksDisagree", [](TestStore& t) { t.record(2)[0] = 1; }, "is marked live but record 2 is deleted"},
    {"RecordIndexedTwice",
     [](TestStore& t) { t.index(2, key_crc("README.TXT")); },
     "record 2 is indexed by 2 slots"},
    {"KeyNotTerminated", [](TestStore& t) { std::memset(t.record(1) + 1, 'A', 111); },
     "record 1 has no key text ending within 80 bytes"},
    {"HeaderSlotBytes", [](TestStore& t) { t.image().idx[4] = 1; }, "index header slot 000005000100"},
    {"DataFileRagged", [](TestStore& t) { t.image().ctl.push_back(0); },
     "data file length 673 is not a multiple of the record length 112"},
    {"IndexWithoutSlots", [](TestStore& t) { t.image().idx.resize(11); }, "index of 11 bytes holds no slot"},
};

// GoogleTest accepts letters, digits and underscores in these names and needs each to be unique,
// which binds Damage::name.
INSTANTIATE_TEST_SUITE_P(Damages, CheckFinds, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST(Check, CrcStoredInLongRecords) {
  // A text-key record keeps its CRC at byte 154, so it needs 156 bytes; 160 has room where the
  // usual 112 does not.
  TestStore t(503, RecordLayout{160, 1, 0});
  t.add("ABC");
  t.add("DEF");
  EXPECT_TRUE(check_store(t.image(), t.layout(), kLibraryPrimes).problems.empty());
  le::put16(t.record(1) + 154, 0x0001);
  CheckResult r = check_store(t.image(), t.layout(), kLibraryPrimes);
  // Exactly one problem, because the key text is untouched and still matches the slot's CRC. The
  // assert also guards the access to problems[0].
  ASSERT_EQ(r.problems.size(), 1u) << all(r);
  EXPECT_EQ(r.problems[0], "slot 154: CRC 3994 differs from the CRC 0001 stored in record 1");
}

TEST(Check, TableSizeJudgedAgainstTheGivenTable) {
  TestStore t(31);
  t.add("X");
  EXPECT_FALSE(check_store(t.image(), t.layout(), kLibraryPrimes).problems.empty());
  CheckResult r = check_store(t.image(), t.layout(), {31, 61, 127, 251, 509, 1021, 2039});
  EXPECT_TRUE(r.problems.empty()) << all(r);
}

TEST(Check, NumberKeyStore) {
  RecordLayout layout{16, 5, 1};
  TestStore t(503, layout);
  // For number keys the check compares the slot's CRC with the copy at byte 9 and does not work it
  // out from the key, so any text may supply it as long as both get the same value.
  auto add = [&](uint32_t key, const std::string& text) {
    std::vector<uint8_t> rec(16, 0);
    le::put32(&rec[5], key);
    le::put16(&rec[9], key_crc(text));
    uint16_t n = t.append_raw(rec);
    t.index(n, key_crc(text));
  };
  add(1000, "1000");
  add(2000, "2000");
  CheckResult r = check_store(t.image(), layout, kLibraryPrimes);
  EXPECT_TRUE(r.problems.empty()) << all(r);

  // The same number under another CRC: duplicates are found by the four key bytes, not by the CRC.
  add(1000, "again");
  le::put16(t.record(1) + 9, 0xFFFF);
  r = check_store(t.image(), layout, kLibraryPrimes);
  EXPECT_NE(all(r).find("records 1 and 3 are both live with the key 1000"), std::string::npos) << all(r);
  EXPECT_NE(all(r).find("differs from the CRC FFFF stored in record 1"), std::string::npos) << all(r);
}

TEST(Check, FreshEmptyStoreIsClean) {
  TestStore t;
  CheckResult r = check_store(t.image(), t.layout(), kLibraryPrimes);
  EXPECT_TRUE(r.problems.empty()) << all(r);
  EXPECT_EQ(r.records, 0u);
}

}  // namespace
}  // namespace storecheck
