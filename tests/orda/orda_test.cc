// The orda tool as a program: each command's output and exit code on small
// stores in temporary directories.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "storecheck/crc.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::ScratchDir;
using test_support::file_exists;
using test_support::read_file;
using test_support::run_program;
using test_support::write_file;

// A record of `len` bytes with the key from byte 1.
std::string record(const std::string& key, size_t len = 112, uint8_t deleted = 0) {
  // Everything but the flag in byte 0 and the key stays zero, so record("AB", 8) is 00 41 42 00 00
  // 00 00 00. The key must fit in len - 1 bytes: a longer one makes replace grow the string past
  // len.
  std::string r(len, '\0');
  r[0] = static_cast<char>(deleted);
  r.replace(1, key.size(), key);
  return r;
}

// GoogleTest builds a new fixture object for each test, so each has its own directory and the
// tests can all call their store ST. State passes between the commands of one test through the
// files in that directory, since each command is a separate process.
class OrdaTool : public ::testing::Test {
 protected:
  // The scratch directory is handed over as the place to run in, which is why the tests can give
  // bare store names such as ST and find the files through dir_.
  Outcome orda(std::vector<std::string> args, const std::string& input = "",
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return run_program(ORDA_BIN, {args, input, dir_.path(), env});
  }
  // Runs a command that must succeed silently.
  void ok(std::vector<std::string> args, const std::string& input = "") {
    // The check is on the exit code, and standard error is shown when it fails. ASSERT_EQ returns
    // from this helper and not from the calling test, so after a failed setup step the test goes
    // on and later expectations fail too.
    Outcome o = orda(args, input);
    ASSERT_EQ(o.code, 0) << o.err;
  }
  // Reads the file afresh at each call, so a copy taken before a command can be compared with the
  // bytes after it.
  std::string file(const std::string& name) { return read_file(dir_ / name); }

  ScratchDir dir_;
};

TEST_F(OrdaTool, CreateWritesAnEmptyStoreAndRefusesAnExistingOne) {
  Outcome o = orda({"create", "ST"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "");
  // The new data file is one header record of 112 zero bytes. The index is 504 entries of 6 bytes,
  // a header entry and 503 slots, which makes 3024.
  EXPECT_EQ(file("ST.CTL"), std::string(112, '\0'));
  EXPECT_EQ(file("ST.IDX"), std::string(3024, '\0'));

  // A data file filled with x differs from what create writes, so a create that replaced it in
  // spite of its refusal would show in the comparison below.
  write_file(dir_ / "ST.CTL", std::string(112, 'x'));
  o = orda({"create", "ST"});
  EXPECT_EQ(o.code, 3);
  EXPECT_NE(o.err.find("already exists"), std::string::npos) << o.err;
  EXPECT_EQ(file("ST.CTL"), std::string(112, 'x'));

  // Only one of the two files there: still refused, and nothing added.
  write_file(dir_ / "HALF.IDX", "");
  // The index here has no bytes at all and no .NCT file beside it. That is not taken for an
  // interrupted create, while the 3024 zeros tried next are.
  EXPECT_EQ(orda({"create", "HALF"}).code, 3);
  EXPECT_FALSE(file_exists(dir_ / "HALF.CTL"));
  // An empty fresh index is what an interrupted create leaves: replaced.
  write_file(dir_ / "HALF.IDX", std::string(3024, '\0'));
  EXPECT_EQ(orda({"create", "HALF"}).code, 0);
  EXPECT_EQ(file("HALF.CTL"), std::string(112, '\0'));
  // So is an index of zeros of any length (none at all, after a power cut)
  // beside the new data file an interrupted create left.
  for (const std::string& idx : {std::string(), std::string(2048, '\0')}) {
    write_file(dir_ / "CUT.IDX", idx);
    write_file(dir_ / "CUT.NCT", "");
    // With no .CTL yet there is nothing to recover, so recover answers 3 and leaves the way out to
    // create, which has to succeed on the same files.
    EXPECT_EQ(orda({"recover", "CUT"}).code, 3);
    o = orda({"create", "CUT"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(orda({"check", "CUT"}).code, 0);
    EXPECT_FALSE(file_exists(dir_ / "CUT.NCT"));
    // The second round must again start from a lone index and .NCT file. A finished store left
    // here would make its create fail as already existing.
    for (const char* f : {"CUT.CTL", "CUT.IDX"}) std::remove((dir_ / f).c_str());
  }
  // One that holds anything is some store's, and kept.
  write_file(dir_ / "CUT.IDX", std::string(3023, '\0') + "\x01");
  write_file(dir_ / "CUT.NCT", "");
  // The index is as long as a fresh one and differs from it in the very last byte, so neither its
  // length nor its first part is enough to tell them apart.
  EXPECT_EQ(orda({"create", "CUT"}).code, 3);
  EXPECT_EQ(file("CUT.IDX").size(), 3024u);
}

TEST_F(OrdaTool, RecoverRepairsAnInterruptedAddAndSaysWhat) {
  ok({"create", "ST"});
  ok({"add", "ST", "abc"}, to_hex(record("abc")));
  // A record written by an add that was killed before its slot.
  write_file(dir_ / "ST.CTL", file("ST.CTL") + record("def") + "torn");
  // The data file is now 3 * 112 + 4 = 340 bytes: header, abc, def and the four bytes of "torn".
  // The index still counts one record and has no slot for def, which gives recover three things to
  // report.
  EXPECT_EQ(orda({"check", "ST"}).code, 1);
  Outcome o = orda({"recover", "ST"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "cut a torn record of 4 bytes from the end of the data file\n"
            "REC_COUNT 1 corrected to 2\n"
            "index rebuilt from the data file: 503 slots\n");
  EXPECT_EQ(orda({"check", "ST"}).code, 0);
  // Shows that the rebuilt index leads to the record that had no slot before, and that the upper
  // case key finds the lower case one in the record.
  EXPECT_EQ(orda({"get", "ST", "DEF"}).code, 0);
  // A second run must find nothing left to do: a repair that was incomplete, or that reported work
  // it had no need to do, would show up here.
  o = orda({"recover", "ST"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "nothing to repair\n");
  EXPECT_EQ(orda({"recover", "MISSING"}).code, 3);
}

TEST_F(OrdaTool, CreateWithSlots) {
  ok({"--reclen", "20", "create", "S31", "--slots", "31"});
  // One header entry and 31 slots of 6 bytes make 192 bytes, and the data file is one header
  // record of the given length, 20.
  EXPECT_EQ(file("S31.IDX").size(), 32u * 6);
  EXPECT_EQ(file("S31.CTL").size(), 20u);
  // In turn a composite number, a number below the first prime, one that does not fit in 16 bits,
  // and no number at all. Each is a usage error, found before a file is made.
  for (const char* bad : {"100", "1", "65536", "x"}) {
    Outcome o = orda({"create", "BAD", "--slots", bad});
    EXPECT_EQ(o.code, 64) << bad;
    EXPECT_FALSE(file_exists(dir_ / "BAD.CTL")) << bad;
  }
  // The command line itself is well formed, so a missing directory gives 3, the code for a failed
  // operation, and not 64.
  EXPECT_EQ(orda({"create", "NOWHERE/ST"}).code, 3);
}

TEST_F(OrdaTool, AddGetAndRefusals) {
  ok({"create", "ST"});
  ok({"add", "ST", "ABC"}, to_hex(record("ABC")) + "\n");
  Outcome o = orda({"get", "ST", "abc"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, to_hex(record("ABC")) + "\n");

  // Taken after the first add, so that the duplicate below can be shown to change no byte of
  // either file: appending the record first and then finding the key taken would fail here.
  std::string ctl = file("ST.CTL"), idx = file("ST.IDX");
  // The key differs from the stored one in case alone and counts as a duplicate, which is answered
  // with 2 like a key that is not found.
  o = orda({"add", "ST", "abc"}, to_hex(record("abc")));
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(file("ST.CTL"), ctl);
  EXPECT_EQ(file("ST.IDX"), idx);

  o = orda({"get", "ST", "NOPE"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");

  // Hex with white space and lower case is fine; anything else is not.
  EXPECT_EQ(orda({"add", "ST", "DEF"}, " " + to_hex(record("def")).insert(10, "\n  ") + "\n").code, 0);
  // The extra 0 leaves half a byte at the end of the text.
  EXPECT_EQ(orda({"add", "ST", "GHI"}, to_hex(record("GHI")) + "0").code, 3);
  // One byte short of the record length. A record is not padded to fit.
  EXPECT_EQ(orda({"add", "ST", "GHI"}, to_hex(record("GHI", 111))).code, 3);
  // The two letters make up for the missing byte, so the text has the right 224 characters and it
  // is the digits that are refused.
  EXPECT_EQ(orda({"add", "ST", "GHI"}, "zz" + to_hex(record("GHI", 111))).code, 3);
  // An 80 character key is a fault of the command line, hence 64, while a bad record on standard
  // input gives 3.
  EXPECT_EQ(orda({"add", "ST", std::string(80, 'K')}, to_hex(record("K"))).code, 64);
  EXPECT_EQ(orda({"add", "MISSING", "GHI"}, to_hex(record("GHI"))).code, 3);
  // Header, ABC and DEF: none of the refused adds left a record or part of one behind.
  EXPECT_EQ(file("ST.CTL").size(), 3u * 112);
}

TEST_F(OrdaTool, DeleteUndeleteAndProtection) {
  ok({"create", "ST"});
  ok({"add", "ST", "ABC"}, to_hex(record("ABC")));
  std::string locked = record("LOCKED");
  // With byte 68 set to 1 the delete below answers 1, and the get after it still returns 0, so the
  // record has stayed live.
  locked[68] = 1;
  ok({"add", "ST", "LOCKED"}, to_hex(locked));

  EXPECT_EQ(orda({"delete", "ST", "abc"}).code, 0);
  Outcome o = orda({"get", "ST", "ABC"});
  // A deleted record is still found and printed, with its first byte now 1. Exit code 1 tells it
  // from a live record (0) and from a missing one (2), which is what lets undelete bring it back.
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, to_hex(record("ABC", 112, 1)) + "\n");
  EXPECT_EQ(orda({"undelete", "ST", "ABC"}).code, 0);
  EXPECT_EQ(orda({"get", "ST", "ABC"}).code, 0);

  EXPECT_EQ(orda({"delete", "ST", "LOCKED"}).code, 1);
  EXPECT_EQ(orda({"get", "ST", "LOCKED"}).code, 0);
  EXPECT_EQ(orda({"delete", "ST", "NOPE"}).code, 2);
  EXPECT_EQ(orda({"undelete", "ST", "NOPE"}).code, 2);
  EXPECT_EQ(orda({"delete", "MISSING", "ABC"}).code, 3);
  // A store with number keys needs the number as well, and no --id is given. The command line is
  // judged first, so it does not matter that ST was made with another layout.
  EXPECT_EQ(orda({"--reclen", "16", "--key-type", "1", "--key-offset", "5", "delete", "ST", "ABC"}).code, 64);
}

TEST_F(OrdaTool, ScanReusesADeletedRecordAndReorgDropsTheReclaimedSlot) {
  ok({"create", "ST"});
  ok({"add", "ST", "A"}, to_hex(record("A")));
  ok({"add", "ST", "B"}, to_hex(record("B")));
  ok({"delete", "ST", "A"});
  ok({"add", "ST", "C", "--scan"}, to_hex(record("C")));
  EXPECT_EQ(file("ST.CTL").size(), 3u * 112) << "C took A's record";
  // A is now missing (2) and no longer deleted (1), because its record holds C.
  EXPECT_EQ(orda({"get", "ST", "A"}).code, 2);
  EXPECT_EQ(orda({"get", "ST", "C"}).code, 0);
  // The slot still carries A's CRC and still points at record 1, which C's own slot points at as
  // well. It stays in the index as a reclaimed entry until a reorg builds the index anew.
  EXPECT_NE(orda({"dump", "ST"}).out.find(": reclaimed, CRC 58E5, record 1"), std::string::npos);

  // Reorg works on the index, so the data file must come out byte for byte the same, with the
  // records keeping their numbers.
  std::string ctl = file("ST.CTL");
  Outcome o = orda({"reorg", "ST"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(file("ST.CTL"), ctl);
  EXPECT_TRUE(file_exists(dir_ / "ST.BAK"));
  EXPECT_EQ(orda({"dump", "ST"}).out.find("reclaimed"), std::string::npos);
  EXPECT_EQ(orda({"check", "ST"}).code, 0);
  EXPECT_EQ(orda({"get", "ST", "B"}).code, 0);
  EXPECT_EQ(orda({"get", "ST", "C"}).code, 0);

  // Without --scan the add appends.
  ok({"delete", "ST", "B"});
  ok({"add", "ST", "D"}, to_hex(record("D")));
  // Header, C, the deleted B and D: B's record was free to take, but without --scan it is left
  // alone and the file grows by one record.
  EXPECT_EQ(file("ST.CTL").size(), 4u * 112);
  EXPECT_EQ(orda({"reorg", "MISSING"}).code, 3);
}

TEST_F(OrdaTool, GetByCrcAndId) {
  ok({"--reclen", "160", "create", "ST"});
  std::string r = record("PKZ204G.EXE", 160);
  // With records of 160 bytes the number goes in bytes 150 to 153. The get below must match it
  // together with the CRC.
  le::put32(reinterpret_cast<uint8_t*>(&r[150]), 4711);
  ok({"--reclen", "160", "add", "ST", "PKZ204G.EXE"}, to_hex(r));
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04x", storecheck::key_crc("PKZ204G.EXE"));
  Outcome o = orda({"--reclen", "160", "get", "ST", "--crc", crc, "--id", "4711"});
  EXPECT_EQ(o.code, 0) << o.err;
  // The add was given zeros in bytes 154 and 155, and the record comes back with the key's CRC
  // there, right behind the number. The expected record is therefore changed before it is
  // compared.
  le::put16(reinterpret_cast<uint8_t*>(&r[154]), storecheck::key_crc("PKZ204G.EXE"));
  EXPECT_EQ(o.out, to_hex(r) + "\n");
  // The CRC alone is no match: with the right CRC and another number the record counts as not
  // found.
  EXPECT_EQ(orda({"--reclen", "160", "get", "ST", "--crc", crc, "--id", "4712"}).code, 2);
  // A CRC needs a number beside it, must be hexadecimal, and cannot be combined with a key.
  EXPECT_EQ(orda({"--reclen", "160", "get", "ST", "--crc", crc}).code, 64);
  EXPECT_EQ(orda({"--reclen", "160", "get", "ST", "--crc", "xyz", "--id", "1"}).code, 64);
  EXPECT_EQ(orda({"--reclen", "160", "get", "ST", "KEY", "--crc", crc, "--id", "4711"}).code, 64);
}

TEST_F(OrdaTool, NumberKeyStore) {
  std::vector<std::string> g{"--reclen", "16", "--key-type", "1", "--key-offset", "5"};
  // Puts the options for 16 byte records with a number key at offset 5 in front of a command. They
  // go with every command on this store, since a command run without them would use the default
  // layout.
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = g;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  ok(with({"create", "NUM"}));
  std::string r(16, '\0');
  // The number takes bytes 5 to 8, and the CRC of the key text "1234" is expected behind it in
  // bytes 9 and 10, the same order as in the 160 byte records.
  le::put32(reinterpret_cast<uint8_t*>(&r[5]), 1234);
  ok(with({"add", "NUM", "1234"}), to_hex(r));
  EXPECT_EQ(orda(with({"add", "NUM", "1234"}), to_hex(r)).code, 2);
  Outcome o = orda(with({"get", "NUM", "1234", "--id", "1234"}));
  EXPECT_EQ(o.code, 0) << o.err;
  le::put16(reinterpret_cast<uint8_t*>(&r[9]), storecheck::key_crc("1234"));
  EXPECT_EQ(o.out, to_hex(r) + "\n");
  // The key text is right and the number is not, so nothing is found. Leaving the number out
  // altogether is a usage error instead.
  EXPECT_EQ(orda(with({"get", "NUM", "1234", "--id", "1235"})).code, 2);
  EXPECT_EQ(orda(with({"get", "NUM", "1234"})).code, 64) << "no number key given";
  EXPECT_EQ(orda(with({"check", "NUM"})).code, 0);
}

TEST_F(OrdaTool, DumpOfASmallStore) {
  // Five slots keep the whole dump short enough to compare as one text: the index is 6 entries of
  // 6 bytes, 36 in all. Slots are numbered from 1 because entry 0 is the header, so probe value 4
  // is slot 5.
  ok({"--reclen", "8", "create", "ST", "--slots", "5"});
  ok({"--reclen", "8", "add", "ST", "AB"}, to_hex(record("AB", 8)));
  Outcome o = orda({"--reclen", "8", "dump", "ST"});
  EXPECT_EQ(o.code, 0) << o.err;
  // CRC of AB is 0x567B = 22139, mod 5 = 4: slot 5.
  EXPECT_EQ(o.out,
            "data file: 16 bytes, record length 8, 1 records\n"
            "index file: 36 bytes, 5 slots, REC_COUNT 1\n"
            "header record:\n"
            "  0000: 00 00 00 00 00 00 00 00                          |........|\n"
            "record 1: live, key \"AB\"\n"
            "  0000: 00 41 42 00 00 00 00 00                          |.AB.....|\n"
            "index header: 000001000000\n"
            "slots 1-4: empty\n"
            "slot 5: live, CRC 567B, record 1\n");
  EXPECT_EQ(orda({"dump", "MISSING"}).code, 3);
}

TEST_F(OrdaTool, CheckCleanDamagedAndMissing) {
  ok({"create", "ST"});
  ok({"add", "ST", "ABC"}, to_hex(record("ABC")));
  ok({"add", "ST", "DEF"}, to_hex(record("DEF")));
  Outcome o = orda({"check", "ST"});
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "clean: 2 records (2 live), 2 index entries (0 reclaimed) in 503 slots, a size of the library's table\n");

  // ABC's slot (probe value 153) gets another CRC: the one entry of three
  // that does not fit is damage (with two, the layout itself would be in
  // doubt: the last record may be one an add was writing).
  ok({"add", "ST", "GHI"}, to_hex(record("GHI")));
  std::string idx = file("ST.IDX");
  // ABC's CRC is 0x3994 = 14740, and 14740 mod 503 = 153, which is slot 154 behind the header
  // entry. Byte 2 of an entry is the low byte of its CRC, so writing 0x11 there turns 3994 into
  // 3911.
  idx[154 * 6 + 2] = 0x11;
  write_file(dir_ / "ST.IDX", idx);
  o = orda({"check", "ST"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("slot 154: CRC 3911 does not match the key \"ABC\" of record 1 (CRC 3994)\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(" problems\n"), std::string::npos) << o.out;

  EXPECT_EQ(orda({"check", "MISSING"}).code, 3);
}

TEST_F(OrdaTool, CheckJudgesTheTableSizeByTheGivenPrimes) {
  // 31 is a prime and create takes it, but it is in neither of the built-in tables. Even an empty
  // store of that size is therefore reported by check, until --primes names a table that holds it.
  ok({"create", "ST", "--slots", "31"});
  Outcome o = orda({"check", "ST"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("table size 31 is in no size table (the library's 503,2017,4127,8123,16127,32749,65521; "
                       "TALLYDEX's 313,1051,4127,8123,16127,24121,65521)\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(orda({"--primes", "31,61,127,251,509,1021,2039", "check", "ST"}).code, 0);
}

TEST_F(OrdaTool, BatchRunsOneCommandALine) {
  ok({"create", "ST"});
  std::string a = to_hex(record("ABC")), d = to_hex(record("DEF"));
  // Each command gives one answer line and the blank line gives none. The input also covers a
  // duplicate that differs in case, a line ending in CR LF, and an add3 whose record comes in two
  // pieces, split after 10 bytes. Refusals answered with -1 do not stop the run or change its exit
  // code.
  Outcome o = orda({"batch", "ST"},
                   "add ABC " + a + "\n"
                   "add abc " + a + "\n"
                   "\n"
                   "get abc\n"
                   "delete ABC\r\n"
                   "get ABC\n"
                   "undelete abc\n"
                   "add3 DEF " + d.substr(0, 20) + " " + d.substr(20) + "\n"
                   "reorg\n"
                   "get NOPE\n"
                   "delete NOPE\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "0\n-1\n0 " + a + "\n0\n1 " + to_hex(record("ABC", 112, 1)) + "\n0\n0\n0\n-1\n-1\n");

  // An unknown command ends the run: the answer before it has been printed, and the get after it
  // gets none.
  o = orda({"batch", "ST"}, "get ABC\nfrobnicate X\nget ABC\n");
  EXPECT_EQ(o.code, 3);
  EXPECT_EQ(o.out, "0 " + a + "\n");
  EXPECT_NE(o.err.find("line 2: unknown command frobnicate"), std::string::npos) << o.err;
  // A record of the wrong length and a get with no key end the run with 3 too, unlike a key that
  // is merely not found.
  EXPECT_EQ(orda({"batch", "ST"}, "add XYZ 00\n").code, 3);
  EXPECT_EQ(orda({"batch", "ST"}, "get\n").code, 3);
  EXPECT_EQ(orda({"batch", "MISSING"}, "get ABC\n").code, 3);
}

// A record whose own key is not the KEY it is added under would be found by
// neither: refused (3), both keys named, the store untouched; a KEY that
// differs only in case is the same key. In batch the line answers
// "-1 key-mismatch" and the run goes on to exit 3.
TEST_F(OrdaTool, AddRefusesARecordWhoseKeyIsNotKey) {
  ok({"create", "ST"});
  std::vector<std::string> num = {"--reclen", "16", "--key-type", "1", "--key-offset", "5"};
  std::vector<std::string> create_num = num;
  create_num.insert(create_num.end(), {"create", "NUM"});
  ok(create_num);
  std::string id42(16, '\0');
  le::put32(reinterpret_cast<uint8_t*>(&id42[5]), 42);
  // The cases run in order on the same two stores. Each refused add must leave room for a later
  // one to succeed: ABC.ZIP is refused under three wrong keys or contents before it is added, and
  // number 42 is refused with --id 43 first. A key that is just the start of the record's key, ABC
  // for ABC.ZIP, does not match either.
  struct Case {
    std::vector<std::string> args;
    std::string record;
    int code;
    const char* err;
  } cases[] = {
      {{"add", "ST", "XYZ.ZIP"}, record("ABC.ZIP"), 3, "key (offset 1) is \"ABC.ZIP\", not KEY \"XYZ.ZIP\""},
      {{"add", "ST", "ABC"}, record("ABC.ZIP"), 3, "not KEY \"ABC\""},
      {{"add", "ST", "ABC.ZIP"}, record(""), 3, "is \"\", not KEY"},
      {{"add", "ST", "abc.zip"}, record("ABC.ZIP"), 0, ""},
      {{"add", "ST", "DEF"}, record("def"), 0, ""},
      {{"add", "NUM", "42", "--id", "43"}, id42, 3, "id field (offset 5) holds 42, not --id 43"},
      {{"add", "NUM", "42", "--id", "42"}, id42, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The layout options go in front of the copy. The store name is read from c.args, where it
    // stays at index 1.
    if (args[1] == "NUM") args.insert(args.begin(), num.begin(), num.end());
    const std::string store = c.args[1];
    const std::string ctl = file(store + ".CTL"), idx = file(store + ".IDX");
    Outcome o = orda(args, to_hex(c.record));
    EXPECT_EQ(o.code, c.code) << c.args[2] << o.err;
    if (c.code != 0) {
      EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
      EXPECT_EQ(file(store + ".CTL"), ctl) << c.args[2];
      EXPECT_EQ(file(store + ".IDX"), idx) << c.args[2];
    }
  }

  // ABC.ZIP is in the store from the cases above. RRR is first refused under QQQ and then added
  // under its own key, which would fail as a duplicate if the refused record had been kept.
  Outcome o = orda({"batch", "ST"}, "add QQQ " + to_hex(record("RRR")) + "\nget ABC.ZIP\nadd RRR " +
                                        to_hex(record("RRR")) + "\nadd SSS " + to_hex(record("TTT")) + "\n");
  EXPECT_EQ(o.code, 3);
  EXPECT_EQ(o.out, "-1 key-mismatch\n0 " + to_hex(record("ABC.ZIP")) + "\n0\n-1 key-mismatch\n");
  EXPECT_EQ(o.err, "orda: line 1: refused: the record's key (offset 1) is \"RRR\", not KEY \"QQQ\"; neither would find it\n");
}

TEST_F(OrdaTool, AddsGrowTheIndexThroughTheGivenPrimes) {
  std::vector<std::string> p{"--primes", "31,61,127,251,509,1021,2039"};
  // The size table is not stored with the index, so the commands that grow or judge it are given
  // the same list each time.
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = p;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  ok(with({"create", "ST", "--slots", "31"}));
  std::string lines, expected;
  for (int i = 0; i < 50; ++i) {
    std::string key = "FILE" + std::to_string(i) + ".ZIP";
    lines += "add " + key + " " + to_hex(record(key)) + "\n";
    expected += "0\n";
  }
  Outcome o = orda(with({"batch", "ST"}), lines);
  EXPECT_EQ(o.out, expected) << o.err;
  // 127 slots and the header entry. 24 of 31 and 46 of 61 are the first counts above three
  // quarters (23.25 and 45.75). The same share of 127 is 95.25, so 50 records go no further.
  EXPECT_EQ(file("ST.IDX").size(), 128u * 6) << "31 -> 61 at 24 records, 61 -> 127 at 46";
  o = orda(with({"check", "ST"}));
  EXPECT_EQ(o.code, 0) << o.out;
  // Runs without --primes on purpose: a lookup works on an index of 127 slots although that size
  // is not in the library's table.
  EXPECT_EQ(orda({"get", "ST", "file7.zip"}).code, 0);
}

TEST_F(OrdaTool, DosPathsThroughTheDriveVariables) {
  ASSERT_EQ(::mkdir((dir_ / "SUB").c_str(), 0700), 0);
  // DOSDRIVE_Q maps drive Q: to the scratch directory for these runs.
  std::vector<std::pair<std::string, std::string>> env{{"DOSDRIVE_Q", dir_.path()}};
  EXPECT_EQ(orda({"create", "Q:\\SUB\\ST"}, "", env).code, 0);
  EXPECT_TRUE(file_exists(dir_ / "SUB/ST.CTL"));
  // Lower case, forward slashes and a lower case drive letter must lead to the same SUB/ST that
  // was created with backslashes and capitals.
  EXPECT_EQ(orda({"add", "q:/sub/ST", "ABC"}, to_hex(record("ABC")), env).code, 0);
  EXPECT_EQ(orda({"get", "Q:\\SUB\\ST", "ABC"}, "", env).code, 0);
  EXPECT_EQ(orda({"check", "Q:\\SUB\\ST"}, "", env).code, 0);
  // R: has no variable, so the path cannot be turned into a host path and the command fails with
  // 3.
  EXPECT_EQ(orda({"get", "R:\\SUB\\ST", "ABC"}, "", env).code, 3);
}

TEST_F(OrdaTool, EveryCommandWithTheLanLocks) {
  ok({"--lan", "create", "ST"});
  ok({"--lan", "add", "ST", "ABC"}, to_hex(record("ABC")));
  // The batch stays in one process for an add, a get and a delete. The commands after it are
  // processes of their own, so a lock that outlived its owner's run would get in their way.
  Outcome o = orda({"--lan", "batch", "ST"}, "add DEF " + to_hex(record("DEF")) + "\nget def\ndelete ABC\n");
  EXPECT_EQ(o.out, "0\n0 " + to_hex(record("DEF")) + "\n0\n") << o.err;
  EXPECT_EQ(orda({"--lan", "get", "ST", "ABC"}).code, 1);
  ok({"--lan", "undelete", "ST", "ABC"});
  ok({"--lan", "reorg", "ST"});
  EXPECT_EQ(orda({"--lan", "check", "ST"}).code, 0);
  // DEF was the second record added and must still be record 2 after the reorg.
  EXPECT_NE(orda({"--lan", "dump", "ST"}).out.find("record 2: live, key \"DEF\""), std::string::npos);
}

TEST_F(OrdaTool, RelativeStorePaths) {
  ASSERT_EQ(::mkdir((dir_ / "db").c_str(), 0700), 0);
  ok({"create", "./db/ST"});
  EXPECT_TRUE(file_exists(dir_ / "db/ST.CTL"));
  ok({"create", "./TOP"});
  EXPECT_TRUE(file_exists(dir_ / "TOP.IDX"));
  ok({"add", "db/ST", "ABC"}, to_hex(record("ABC")));
  // A backslash separates directories in a path without a drive letter too, and leads to the store
  // made as ./db/ST.
  EXPECT_EQ(orda({"check", "db\\ST"}).code, 0);
}

// Help and version on standard output with 0; a wrong command line on
// standard error with 64 and the usage, touching nothing.
TEST_F(OrdaTool, HelpVersionAndUsageErrors) {
  // An empty string for out or err asks for a stream with nothing in it, while other text need
  // only occur somewhere. Thus each case also shows that help stays off standard error and
  // complaints stay off standard output.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;  // expected within standard output ("" for none)
    const char* err;  // expected within standard error ("" for none)
  } cases[] = {
      {{"--help"}, 0, "usage: orda [OPTION...] COMMAND", ""},
      {{"-h"}, 0, "\nexit status:\n", ""},
      {{"help"}, 0, "  64  usage error", ""},
      {{"help", "add"}, 0, "usage: orda add STORE KEY [--id N] [--scan]", ""},
      {{"add", "--help"}, 0, "  --scan ", ""},
      {{"catalog", "-h", "DIR"}, 0, "usage: orda catalog DIR", ""},
      {{"--version"}, 0, "orda ", ""},
      {{}, 64, "", "orda: no command given\nusage: orda [OPTION...] COMMAND"},
      {{"frob", "ST"}, 64, "", "orda: unknown command frob\n"},
      {{"help", "frob"}, 64, "", "unknown command frob"},
      {{"--reclen", "999", "dump", "ST"}, 64, "", "--reclen must be"},
      {{"create"}, 64, "", "usage: orda create STORE [--slots P]\n"},
      {{"get", "ST"}, 64, "", "get needs a key"},
      {{"get", "ST", "K", "--slots", "5"}, 64, "", "--slots is not an option of get"},
      {{"dump", "ST", "--bogus"}, 64, "", "unknown or ambiguous option --bogus"},
      {{"create", "A_NAME_LONGER_THAN_15"}, 64, "", "longer than 15 characters"},
      {{"create", "/" + std::string(80, 'd') + "/ST"}, 64, "", "longer than 79 characters"},
  };
  for (const Case& c : cases) {
    // Joins the arguments into a label, so that a failure tells which of the cases it belongs to.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    Outcome o = orda(c.args);
    EXPECT_EQ(o.code, c.code) << line << o.err;
    if (*c.out == '\0')
      EXPECT_EQ(o.out, "") << line;
    else
      EXPECT_NE(o.out.find(c.out), std::string::npos) << line << o.out;
    if (*c.err == '\0')
      EXPECT_EQ(o.err, "") << line;
    else
      EXPECT_NE(o.err.find(c.err), std::string::npos) << line << o.err;
  }
  // The name has 21 characters. Had it been tried or cut short before its length was judged, a
  // file could have been left.
  EXPECT_FALSE(file_exists(dir_ / "A_NAME_LONGER_THAN_15.CTL"));
}

// Messages name the host's path and its reason, never a DOS error number.
TEST_F(OrdaTool, MessagesNameTheHostPathAndTheReason) {
  ok({"create", "ST"});
  // ST is left with a data file and no index. That one state serves several cases: add and check
  // must name the missing .IDX, while create must name the .CTL that is there.
  ASSERT_EQ(std::remove((dir_ / "ST.IDX").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"get", "MISSING", "ABC"}, "orda: cannot open " + dir_.path() + "/MISSING.CTL: No such file or directory\n"},
      {{"add", "ST", "ABC"}, "orda: cannot open " + dir_.path() + "/ST.IDX: No such file or directory\n"},
      {{"check", "ST"}, "orda: cannot open " + dir_.path() + "/ST.IDX: No such file or directory\n"},
      {{"get", "R:\\ST", "ABC"}, "orda: drive R: is not mapped: set DOSDRIVE_R\n"},
      {{"catalog", "."}, "orda: cannot open " + dir_.path() + "/FILES_0.CTL: No such file or directory\n"},
      // A store or directory given as a host path is named as one, never
      // in the internal DOS form of a host path ("?:\\...").
      {{"create", "ST"}, "orda: store " + dir_.path() + "/ST already exists: " + dir_.path() + "/ST.CTL\n"},
      {{"create", dir_.path() + "/ST"},
       "orda: store " + dir_.path() + "/ST already exists: " + dir_.path() + "/ST.CTL\n"},
      {{"locktest", dir_.path() + "/NODIR"},
       "orda: cannot open " + dir_.path() + "/NODIR/LOCKTEST.TMP: No such file or directory\n"},
      {{"get", "NODIR/ST", "ABC"}, "orda: cannot open NODIR/ST.CTL: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // Every case gets a valid record on standard input, so that add cannot fail over its input and
    // has to reach the missing index.
    Outcome o = orda(c.args, to_hex(record("ABC")));
    EXPECT_EQ(o.code, 3) << c.args[0];
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.err.find("?:"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

// A FIFO or a device in a store file's place: every command refuses it at
// once, naming the file, instead of waiting on the FIFO or reading the
// device without end. Each run is watched by timeout(1), so that a command
// that would hang fails the test (124) instead of holding it.
TEST_F(OrdaTool, EveryCommandRefusesAStoreFileThatIsNoRegularFile) {
  // Opening a FIFO to read waits for a writer, and none ever comes here; /dev/zero never reaches
  // an end. The two need separate handling, since the device opens at once and fails to stop
  // later.
  struct Odd {
    const char* what;
    const char* file;
    bool fifo;  // else a symbolic link to /dev/zero
  } const odds[] = {
      {"data file a FIFO", "ST.CTL", true},
      {"index a FIFO", "ST.IDX", true},
      {"index /dev/zero", "ST.IDX", false},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"create", "ST"}, {"add", "ST", "ABC"}, {"get", "ST", "ABC"}, {"delete", "ST", "ABC"},
      {"undelete", "ST", "ABC"}, {"reorg", "ST"}, {"dump", "ST"}, {"check", "ST"},
      {"recover", "ST"}, {"batch", "ST"}, {"--lan", "dump", "ST"}, {"--lan", "batch", "ST"},
  };
  for (const Odd& odd : odds) {
    SCOPED_TRACE(odd.what);
    // Each round begins with a complete store, of which one file is then swapped for the odd one.
    // The other file stays regular, so the message must name the right one of the two.
    ok({"create", "ST"});
    const std::string path = dir_ / odd.file;
    ASSERT_EQ(std::remove(path.c_str()), 0);
    if (odd.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    }
    for (const auto& command : commands) {
      // Twenty seconds is the limit timeout(1) gives the tool. The tool's path and arguments
      // follow it.
      std::vector<std::string> args = {"20", ORDA_BIN};
      args.insert(args.end(), command.begin(), command.end());
      // The first input line is a command for batch. Commands that fail for any other reason would
      // also exit with 3, so it is the exact message below that shows the file was refused.
      Outcome o = run_program("/usr/bin/timeout", {args, "get ABC\n" + to_hex(record("ABC")), dir_.path(), {}});
      EXPECT_EQ(o.code, 3) << command[0] << (command.size() > 1 ? " " + command[1] : "");
      EXPECT_EQ(o.err, "orda: cannot open " + path + ": not a regular file\n") << command[0];
      EXPECT_EQ(o.out, "");
    }
    // What is there stays as it was.
    struct stat st;
    // lstat looks at the link itself. stat would follow it to /dev/zero and could not tell whether
    // the link is still there.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(odd.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true);
    // Clears the store and whatever else a command may have left under its name, or the next
    // round's create would be refused. Removing a name that does not exist does no harm.
    for (const char* ext : {".CTL", ".IDX", ".BAK", ".NDX"}) std::remove((dir_ / ("ST" + std::string(ext))).c_str());
  }

  // The catalogue: a database file that is a FIFO or a device is refused
  // when it is read, by a listing and by a lookup alike.
  for (const Odd& odd : odds) {
    SCOPED_TRACE(odd.what);
    for (int n = 0; n < 5; ++n) ok({"create", "FILES_" + std::to_string(n)});
    // Adding 2 skips the "ST" in odd.file and leaves the extension, so ST.IDX becomes FILES_1.IDX.
    const std::string path = dir_ / (std::string("FILES_1") + (odd.file + 2));
    ASSERT_EQ(std::remove(path.c_str()), 0);
    if (odd.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    }
    // Listing reads only the data files; a lookup opens both files of the
    // database the name belongs to (A.ZIP: FILES_1).
    std::vector<std::vector<std::string>> lookups = {{"catalog", ".", "A.ZIP"}};
    if (std::string(odd.file) == "ST.CTL") lookups.push_back({"catalog", "."});
    for (const auto& command : lookups) {
      std::vector<std::string> args = {"20", ORDA_BIN};
      args.insert(args.end(), command.begin(), command.end());
      Outcome o = run_program("/usr/bin/timeout", {args, "", dir_.path(), {}});
      // The label is the number of words: 2 for the listing, 3 for the lookup.
      EXPECT_EQ(o.code, 3) << command.size();
      EXPECT_EQ(o.err, "orda: cannot open " + path + ": not a regular file\n");
    }
    // All five databases go, the odd file among them, since the next round creates them again.
    for (int n = 0; n < 5; ++n)
      for (const char* ext : {".CTL", ".IDX"}) std::remove((dir_ / ("FILES_" + std::to_string(n) + ext)).c_str());
  }
}

TEST_F(OrdaTool, OptionsAnywhereOnTheLine) {
  // The record length and slot count are given behind the store name and joined with =. The size
  // of 32 entries below shows that --slots was taken from there.
  ok({"create", "ST", "--reclen=20", "--slots=31"});
  EXPECT_EQ(file("ST.IDX").size(), 32u * 6);
  // Here --scan stands before the store name and must not swallow it as a value, and --reclen sits
  // between store and key with its value as a separate word.
  ok({"add", "--scan", "ST", "--reclen", "20", "ABC"}, to_hex(record("ABC", 20)));
  Outcome o = orda({"get", "ST", "ABC", "--reclen=20"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, to_hex(record("ABC", 20)) + "\n");
}

TEST_F(OrdaTool, WriteErrorOnStandardOutputFails) {
  ok({"create", "ST"});
  ok({"add", "ST", "ABC"}, to_hex(record("ABC")));
  // The first list spells out its type so that the compiler can deduce one for the whole range.
  // The loop takes a copy because the redirection is added to it.
  for (std::vector<std::string> args : {std::vector<std::string>{"dump", "ST"}, {"get", "ST", "ABC"}, {"--help"}}) {
    // The shell reads this word as a redirection. Every write to /dev/full fails for lack of
    // space, so even a command that did its work has lost its output.
    args.push_back(">/dev/full");
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    // The tool's path is passed as $0 and not pasted into the script, so its characters need no
    // quoting. exec replaces the shell with the tool, whose own exit code is then the one checked.
    Outcome o = run_program("/bin/sh", {{"-c", std::string("exec \"$0\" ") + line, ORDA_BIN}, "", dir_.path(), {}});
    EXPECT_EQ(o.code, 3) << line;
    EXPECT_NE(o.err.find("cannot write standard output: No space left on device"), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace orda_tool_test
