// Runs tallydex on a scratch host tree (drive D:) and reads what it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/scratch_dir.h"

namespace tdx {

// One FILE_REC as read back from a database.
struct Rec {
  int deleted = 0;
  std::string name, path;
  uint32_t size = 0;
  int month = 0, day = 0, year = 0;
  std::string bits;  // the 8 access bytes in hex
  int origin = 0, cdrom = 0, dc4 = 0;
  int db = -1;       // database number
  int rec_no = 0;    // record number in its data file
};

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// A scratch tree for one run of the program: the program sees it as drive
// D: (through its environment; the test's own process maps no drive), with
// the catalogue directory KV made.
class Tree : public test_support::ScratchDir {
 public:
  Tree();

  // Runs tallydex with DOSDRIVE_D set to the tree and the given extra
  // environment ("NAME=value"; KVPATH=D:\KV\ unless env names KVPATH or
  // holds "-KVPATH"), in the tree's directory cwd.
  Result run(const std::vector<std::string>& args = {},
             const std::vector<std::string>& env = {}, const std::string& cwd = "") const;

  // Runs the program from now on as a user whom file modes bind: as root,
  // without the capabilities that override them (through setpriv), so that
  // a directory of mode 000 refuses it as it refuses a sysop's job. Empty
  // when that is arranged, else why it cannot be.
  std::string bind_to_file_modes();

  // Records of database n (records 1 and up), and of all five by name.
  std::vector<Rec> records(const std::string& dir, int n) const;
  std::map<std::string, Rec> catalogue(const std::string& dir = "KV") const;
  uint32_t file_count(const std::string& dir, int n) const;

 private:
  // What the program is started through (a program and its arguments),
  // before its own path; empty: started directly.
  std::vector<std::string> launcher_;
};

// Every file and directory under the tree's root with its bytes and
// modification time: what a program that must write nothing may not change.
std::map<std::string, std::string> everything(const Tree& t);

// s with its ASCII capitals in lower case: host spellings of DOS names.
inline std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Console texts.
extern const char* const kBanner;
extern const char* const kRenFailed;
// The ten REN lines for LAN directory lan; failed says which of them fail
// (all, when empty).
std::string ren_lines(const std::string& lan, bool fail);
std::string init_text();
std::string totals(long files, long hits, long misses, long dups);
// The index that the records of a database give, slot by slot, for a table
// of slots entries.
std::string expected_index(const std::vector<Rec>& recs, uint16_t slots);

// A tree of one directory with two listed files, and the console of a run
// over it (first: the run that finds no databases to set aside).
class TwoFileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    t.file("A/ONE.ZIP", "1");
    t.file("A/TWO.ZIP", "22");
    t.file("A/FILES.BBS", "ONE.ZIP\r\nTWO.ZIP\r\n");
    t.file("KV/KVDIR.BBS", "A D:\\A\r\n");
  }
  std::string run_text(bool first) const {
    return std::string(kBanner) + "\nA    D:\\A\\" + init_text() + ren_lines("D:\\KV\\", first) +
           "\nProcessing directory: D:\\A\\" + totals(2, 2, 0, 0);
  }
  Tree t;
};

}  // namespace tdx
