/*
 * Builds small stores in memory, dumps them and compares the text. The first test fixes the whole
 * listing to the last blank, so a change of format must be made there too; the others look for
 * single passages only.
 */
#include "orda/dump.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/bytes.h"
#include "storecheck/test_store.h"

using namespace storecheck;

namespace orda_tool {
namespace {

TEST(Dump, ShowsHeaderRecordsAndSlots) {
  // Twenty bytes a record, so that every hex dump has a full line and a short one. The header and
  // two records make 3 * 20 = 60 bytes, and the index takes (11 + 1) * 6 = 72.
  RecordLayout layout{20, 1, 0};
  TestStore t(11, layout);
  t.add("ABC");
  t.add("b", 1);
  std::ostringstream out;
  dump_store(t.image(), layout, out);
  // ABC: CRC 3994 = 14740, mod 11 = 0: slot 1. B: CRC 6886 = 26758, mod 11 = 6: slot 7.
  const std::string expected =
      "data file: 60 bytes, record length 20, 2 records\n"
      "index file: 72 bytes, 11 slots, REC_COUNT 2\n"
      "header record:\n"
      "  0000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |................|\n"
      "  0010: 00 00 00 00                                      |....|\n"
      "record 1: live, key \"ABC\"\n"
      "  0000: 00 41 42 43 00 00 00 00 00 00 00 00 00 00 00 00  |.ABC............|\n"
      "  0010: 00 00 00 00                                      |....|\n"
      "record 2: deleted, key \"b\"\n"
      "  0000: 01 62 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |.b..............|\n"
      "  0010: 00 00 00 00                                      |....|\n"
      "index header: 000002000000\n"
      "slot 1: live, CRC 3994, record 1\n"
      "slots 2-6: empty\n"
      "slot 7: deleted, CRC 6886, record 2\n"
      "slots 8-11: empty\n";
  EXPECT_EQ(out.str(), expected);
}

TEST(Dump, CollapsesRunsOfEmptySlotsAndShowsTrailingBytes) {
  RecordLayout layout{4, 1, 0};
  TestStore t(7, layout);
  // Both marks are set, which makes the slot reclaimed. No record 1 was added: the dump shows what
  // the slot says without looking the record up.
  t.set_slot(3, 1, 1, 0xBEEF, 1);
  // One byte past the 4-byte header record, so 5 % 4 leaves a tail of 1.
  t.image().ctl.push_back(0xAA);
  t.image().idx.push_back(0x55);
  std::ostringstream out;
  dump_store(t.image(), layout, out);
  std::string s = out.str();
  EXPECT_NE(s.find("slots 1-2: empty\nslot 3: reclaimed, CRC BEEF, record 1\nslots 4-7: empty\n"), std::string::npos)
      << s;
  EXPECT_NE(s.find("data file trailing 1 bytes:\n  0000: AA"), std::string::npos) << s;
  EXPECT_NE(s.find("index trailing 1 bytes: 55\n"), std::string::npos) << s;
}

TEST(Dump, NumberKeysShownAsNumbers) {
  RecordLayout layout{16, 5, 1};
  TestStore t(7, layout);
  std::vector<uint8_t> rec(16, 0);
  // The number goes to offset 5, the layout's key offset, in little-endian order.
  le::put32(&rec[5], 123456);
  t.append_raw(rec);
  std::ostringstream out;
  dump_store(t.image(), layout, out);
  EXPECT_NE(out.str().find("record 1: live, key 123456\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace orda_tool
