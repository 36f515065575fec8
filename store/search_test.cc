/*
 * Adds records to new stores, looks them up by key text or by id, and checks the result, the
 * positions left behind and the number of file reads. A lookup walks the probe path from the slot
 * the CRC picks and compares a record only where the slot holds that same CRC. A read that matches
 * returns byte 0 of the record, so 0 means live and 1 deleted, while ORDA_FAIL means no match.
 */
#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

using SearchTest = StoreTest;

TEST_F(SearchTest, KeysMatchBlindToAsciiCaseOnly) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "Upper.TXT"));
  ASSERT_EQ(0, add(fcb, "caf\xe9.doc"));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "upper.txt"));
  EXPECT_STREQ("UPPER.TXT", fcb->KEY);
  EXPECT_EQ(std::string("Upper.TXT"), reinterpret_cast<char*>(fcb->REC_BUF + 1));
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "CAF\xe9.DOC"));
  // 0xC9 is the capital of 0xE9 in Latin-1, but upper-casing changes ASCII letters only, so the
  // two bytes stay different.
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, "CAF\xc9.DOC"));
}

TEST_F(SearchTest, ReadLeavesPositionsOnTheRecordAndItsSlot) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "A1"));
  ASSERT_EQ(0, add(fcb, "B2"));
  // Zeroed so that the positions checked below can only come from the read, not from the adds.
  fcb->DAT_POS = fcb->IDX_POS = 0;
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_READ, "A1"));
  EXPECT_EQ(112, fcb->DAT_POS);
  // The index starts with a 6-byte header, hence the + 1: a CRC remainder of 10 gives slot 11, at
  // byte 66.
  EXPECT_EQ(int32_t((crc_of("A1") % 503 + 1) * 6), fcb->IDX_POS);
  EXPECT_EQ(1, fcb->SLOT_BUF[4]);
}

TEST_F(SearchTest, DeletedRecordIsFoundAndReportedByItsMark) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "OLD"));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "OLD"));
  // The add left this record's bytes in the buffer; clearing them proves that the read fills it
  // even for a deleted record.
  std::memset(fcb->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  EXPECT_EQ(1, keyed(fcb, ORDA_OP_READ, "old"));
  EXPECT_EQ(1, fcb->REC_BUF[0]);
  EXPECT_EQ(std::string("OLD"), reinterpret_cast<char*>(fcb->REC_BUF + 1));
}

// A shared store reads every slot it probes from the index file; an
// unshared one probes the copy it keeps and reads only records.
TEST_F(SearchTest, MissOnAnEmptyFirstSlotCostsOneSlotRead) {
  for (int16_t lan : {1, 0}) {
    ORDA_FCB* fcb = create_store(lan ? "SHARED" : "ALONE");
    fcb->LAN_FLAG = lan;
    ASSERT_EQ(0, add(fcb, "PRESENT"));
    // Restarts the call counts, so that the reads made by the add are left out.
    dos::faults::clear();
    EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, "ABSENT"));
    EXPECT_EQ(lan ? 1 : 0, dos::faults::calls(dos::faults::Op::Read)) << "LAN_FLAG " << lan;
  }
}

TEST_F(SearchTest, CollidingKeysAreToldApartByTheirRecords) {
  std::vector<std::string> keys = colliding_keys(2);
  for (int16_t lan : {1, 0}) {
    ORDA_FCB* fcb = create_store(lan ? "SHARED" : "ALONE");
    fcb->LAN_FLAG = lan;
    ASSERT_EQ(0, add(fcb, keys[0].c_str()));
    ASSERT_EQ(0, add(fcb, keys[1].c_str()));
    dos::faults::clear();
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, keys[1].c_str()));
    // Record 2 starts at 2 * 112, after the header record and record 1.
    EXPECT_EQ(224, fcb->DAT_POS);
    // Two records read (and, shared, two slots): the first candidate was
    // compared and passed over.
    EXPECT_EQ(lan ? 4 : 2, dos::faults::calls(dos::faults::Op::Read)) << "LAN_FLAG " << lan;
  }
}

TEST_F(SearchTest, ReadByIdUsesTheCrcAndTheRecordId) {
  // The id lies at bytes 150 to 153, beyond the end of a 112-byte record.
  ORDA_FCB* fcb = create_store("IDS", 176);
  std::vector<std::string> keys = colliding_keys(2);
  for (uint32_t i = 0; i < 2; ++i) {
    std::memset(fcb->REC_BUF, 0, ORDA_REC_BUF_SIZE);
    std::strcpy(reinterpret_cast<char*>(fcb->REC_BUF) + 1, keys[i].c_str());
    uint32_t id = 0x12340000u + i;
    std::memcpy(fcb->REC_BUF + 150, &id, 4);
    std::strcpy(fcb->KEY, keys[i].c_str());
    ASSERT_EQ(0, ORDA(ORDA_OP_ADD, fcb));
  }
  std::strcpy(fcb->KEY, "unrelated text");
  // Both records share this CRC, so the id alone decides: the first candidate ends in 0000 and is
  // passed over for the one ending in 0001.
  fcb->KEY_CRC = crc_of(keys[0]);
  fcb->KEY_ID = 0x12340001u;
  EXPECT_EQ(0, ORDA(ORDA_OP_READ_ID, fcb));
  EXPECT_EQ(std::string(keys[1]), reinterpret_cast<char*>(fcb->REC_BUF + 1));
  EXPECT_STREQ("unrelated text", fcb->KEY);  // read by id leaves KEY alone
  fcb->KEY_ID = 0x12340002u;
  EXPECT_EQ(ORDA_FAIL, ORDA(ORDA_OP_READ_ID, fcb));
  // The id exists, but no slot holds this CRC, so its record is never compared.
  fcb->KEY_CRC = uint16_t(crc_of(keys[0]) + 1);
  fcb->KEY_ID = 0x12340000u;
  EXPECT_EQ(ORDA_FAIL, ORDA(ORDA_OP_READ_ID, fcb));
}

TEST_F(SearchTest, RecordWithoutAKeyEndNeverMatches) {
  ORDA_FCB* fcb = create_store("RAW", 176);
  // The record's key runs on for 100 bytes without a NUL; a key of the
  // first 79 of those bytes must not match it.
  std::memset(fcb->REC_BUF, 'Q', ORDA_REC_BUF_SIZE);
  fcb->REC_BUF[0] = 0;
  fcb->REC_BUF[ORDA_REC_PROTECT] = 'Q';
  std::string key(79, 'Q');
  std::strcpy(fcb->KEY, key.c_str());
  // Called directly because the add helper would write a key with its NUL into the record. In the
  // lookups below, the first 79 bytes agree and the 80th is Q against the NUL in KEY.
  ASSERT_EQ(0, ORDA(ORDA_OP_ADD, fcb));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, key.c_str()));
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_DELETE, key.c_str()));
  // Add's duplicate test does not match it either.
  EXPECT_EQ(0, add(fcb, key.c_str()));
}

TEST_F(SearchTest, RecordThatCannotBeReadIsNotCompared) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "LOST"));
  // Keeps the header and 50 bytes of record 1. Its slot still matches by CRC, but the short fetch
  // makes the search move on to the next slot.
  std::filesystem::resize_file(host("STORE.CTL"), 112 + 50);
  EXPECT_EQ(ORDA_FAIL, keyed(fcb, ORDA_OP_READ, "LOST"));
}

}  // namespace
}  // namespace orda_test
