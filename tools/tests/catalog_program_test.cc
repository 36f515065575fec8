// `orda catalog` on a small catalogue of five databases.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "tools/crc.h"

namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::ScratchDir;
using test_support::read_file;
using test_support::run_program;
using test_support::write_file;

// One catalogue record in readable form; file_rec places the fields at their offsets.
struct File {
  const char* name;
  const char* dir;
  uint32_t size;
  uint8_t month, day;
  uint16_t year;
  uint8_t levels0;  // first byte of the access bitmap
  uint8_t origin, cdrom, dc4;
};

// Builds a 112-byte record, the default --reclen. Name and directory overwrite exactly their own
// length, so the string keeps its size and the bytes after them stay zero. The name starts at byte
// 1, which is the default key offset.
std::string file_rec(const File& f) {
  std::string r(112, '\0');
  auto* p = reinterpret_cast<uint8_t*>(&r[0]);
  r.replace(1, std::strlen(f.name), f.name);
  r.replace(32, std::strlen(f.dir), f.dir);
  // The size fills bytes 93 to 96 and the year bytes 99 and 100, both little-endian.
  le::put32(p + 93, f.size);
  p[97] = f.month;
  p[98] = f.day;
  le::put16(p + 99, f.year);
  p[101] = f.levels0;
  p[109] = f.origin;
  p[110] = f.cdrom;
  p[111] = f.dc4;
  return r;
}

// Each test gets its own directory with five stores and three records, made by the orda program
// itself, so the tests can damage files freely.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < 5; ++n)
      ASSERT_EQ(orda({"create", "FILES_" + std::to_string(n)}).code, 0);
    // The values cover distinct output forms: a year of 93 prints as two digits, and the bitmap
    // counts from its top bit, so 0xE0 shows as levels 0-2 and 0x80 as 0. Origin 7 gives the
    // LISTING mark.
    const File files[] = {
        {"ABC.ZIP", "C:\\BBS\\UTIL\\", 1234, 7, 15, 1993, 0xE0, 0, 0, 0},
        {"A.TXT", "C:\\BBS\\DOCS\\", 99, 12, 1, 93, 0x80, 7, 0, 1},
        {"ABC.EXE", "D:\\CD\\", 5000000, 1, 2, 1994, 0xFF, 0, 1, 0},
    };
    for (const File& f : files) {
      std::string rec = file_rec(f);
      // The store is picked by the function the expected "not found" text also uses. ABC.ZIP and
      // ABC.EXE both land in FILES_4 and A.TXT in FILES_1.
      std::string db = "FILES_" + std::to_string(orda_tool::catalog_database(f.name));
      Outcome o = orda({"add", db, f.name},
                       to_hex(rec));
      ASSERT_EQ(o.code, 0) << o.err;
    }
    // The builder's count of offered records in the header record.
    std::string ctl = read_file(dir_ / "FILES_4.CTL");
    // Set to 3 while the store holds two records, so a listing that confused the two counts would
    // fail.
    le::put32(reinterpret_cast<uint8_t*>(&ctl[93]), 3);
    write_file(dir_ / "FILES_4.CTL", ctl);
  }

  // The program runs inside the scratch directory, so bare store names such as FILES_0 are found
  // there.
  Outcome orda(std::vector<std::string> args, const std::string& input = "") {
    return run_program(ORDA_BIN, {args, input, dir_.path(), {}});
  }

  ScratchDir dir_;
};

const char kHeading[] = "DB NAME         DIRECTORY                            SIZE DATE       LEVELS       MARKS\n";
const char kA[] = "1  A.TXT        C:\\BBS\\DOCS\\                           99 12-01-93   0            DC4,LISTING\n";
const char kAbcZip[] = "4  ABC.ZIP      C:\\BBS\\UTIL\\                         1234 07-15-1993 0-2          -\n";
const char kAbcExe[] = "4  ABC.EXE      D:\\CD\\                            5000000 01-02-1994 0-7          CD\n";

// Rows are expected by database number and, within FILES_4, in the order they were added; empty
// stores still get a summary line.
TEST_F(Catalog, ListsEveryDatabase) {
  Outcome o = orda({"catalog", dir_.path()});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, std::string(kHeading) + kA + kAbcZip + kAbcExe +
                       "FILES_0: 0 records, FILE_COUNT 0\n"
                       "FILES_1: 1 records, FILE_COUNT 0\n"
                       "FILES_2: 0 records, FILE_COUNT 0\n"
                       "FILES_3: 0 records, FILE_COUNT 0\n"
                       "FILES_4: 2 records, FILE_COUNT 3\n");
}

TEST_F(Catalog, NamesAreLookedUpThroughTheIndex) {
  // The lower-case name must match, and rows follow the order of the arguments, not that of the
  // databases.
  Outcome o = orda({"catalog", dir_.path(), "abc.exe", "A.TXT"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, std::string(kHeading) + kAbcExe + kA);

  // The lookup goes through the index: a record whose slot is gone is not
  // found even though it is in the data file.
  std::string idx = read_file(dir_ / "FILES_1.IDX");
  // The first 6 bytes are kept and the rest of the index is zeroed at the same length, while the
  // data file is not touched.
  idx.replace(6, idx.size() - 6, idx.size() - 6, '\0');
  write_file(dir_ / "FILES_1.IDX", idx);
  o = orda({"catalog", dir_.path(), "ABC.ZIP", "A.TXT", "NOPE.DOC"});
  // Missing names change the exit code to 2 but do not stop the listing: ABC.ZIP is still printed.
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, std::string(kHeading) + kAbcZip + "A.TXT: not found in FILES_1\n" + "NOPE.DOC: not found in FILES_" +
                       std::to_string(orda_tool::catalog_database("NOPE.DOC")) + "\n");
}

TEST_F(Catalog, MissingDatabaseIsAnError) {
  // With one store's .CTL file gone the whole listing fails with 3, while leaving out the
  // directory is a usage error, 64.
  ASSERT_EQ(std::remove((dir_ / "FILES_3.CTL").c_str()), 0);
  EXPECT_EQ(orda({"catalog", dir_.path()}).code, 3);
  EXPECT_EQ(orda({"catalog"}).code, 64);
}

}  // namespace
}  // namespace orda_tool_test
