// CD mode: the CD-ROM records of the previous run carried over, the CD-ROM
// directories announced but not read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/hex.h"
#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// Reruns the program in CD mode over a catalogue that SetUp has already built from two hard-disk
// files and sixty CD-ROM files. The tests take the old CD-ROM records with cd_records, damage the
// old databases or empty the disc, run again, and compare console and records with what they kept.
// The old records have to be taken before the second run, because that run writes the databases
// anew. head builds the expected console up to the carry-over line, and each test appends its own
// progress and totals.
class CdMode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cd_list;
    for (int i = 1; i <= 60; ++i) {
      char name[16];
      snprintf(name, sizeof name, "C%02d.ZIP", i);
      // File i is i bytes long, so a size carried over to the wrong record shows up in the
      // comparison.
      t.file(std::string("CD/") + name, std::string(static_cast<size_t>(i), 'c'));
      cd_list += std::string(name) + "  on the disc\r\n";
    }
    t.file("CD/FILES.BBS", cd_list);
    t.file("HD/N1.ZIP", "n");
    t.file("HD/N2.ZIP", "nn");
    t.file("HD/FILES.BBS", "N1.ZIP\r\nN2.ZIP\r\n");
    t.file("KV/KVDIR.BBS", "A D:\\HD\r\n=C D:\\CD,Disc,D:\\CD\\FILES.BBS,CD\r\n");
    const Result r = t.run();
    ASSERT_EQ(0, r.code);
    ASSERT_EQ(62u, t.catalogue().size());
  }

  // The CD-ROM records of databases 0..last in the order the carry-over
  // meets them.
  std::vector<Rec> cd_records(int last) const {
    // Database first, then record order within it: the progress lines name every 25th record in
    // exactly this order.
    std::vector<Rec> out;
    for (int n = 0; n <= last; ++n)
      for (const Rec& r : t.records("KV", n))
        if (r.cdrom) out.push_back(r);
    return out;
  }

  std::string head(bool first_ren_fails_for_1 = false) const {
    std::string rens = ren_lines("D:\\KV\\", false);
    if (first_ren_fails_for_1) {
      // The failure message belongs directly under the REN line of database 1, before the REN
      // lines that follow it.
      const std::string failing = "REN  D:\\KV\\FILES_1.CTL  OFILES_1.CTL\n";
      rens.insert(rens.find(failing) + failing.size(), kRenFailed);
    }
    return std::string(kBanner) + "\nA    D:\\HD\\\n=C   D:\\CD\\" + init_text() + rens +
           "\nLoading CD-ROM files from old database";
  }

  Tree t;
};

TEST_F(CdMode, CarriesCdRecordsOverWithoutReadingTheDisc) {
  // A record deleted in the old database stays deleted.
  std::vector<Rec> old = cd_records(4);
  ASSERT_EQ(60u, old.size());
  const Rec victim = old[3];
  std::string data = t.contents("KV/FILES_" + std::to_string(victim.db) + ".CTL");
  // Records are 112 bytes long and begin with the deleted flag, so record 2 has its flag at byte
  // 224.
  data[static_cast<size_t>(victim.rec_no) * 112] = 1;
  t.file("KV/FILES_" + std::to_string(victim.db) + ".CTL", data);
  old[3].deleted = 1;
  // The disc is gone: its directory must not be read again.
  for (int i = 1; i <= 60; ++i) {
    char name[16];
    snprintf(name, sizeof name, "CD/C%02d.ZIP", i);
    t.remove(name);
  }
  t.remove("CD/FILES.BBS");

  const Result r = t.run({"/cd"});
  EXPECT_EQ(0, r.code);
  // Sixty carried records give progress lines at 25 and 50, which are old[24] and old[49]. The
  // disc is still announced, but the totals count 62 records against only the 2 files read from
  // D:\HD.
  EXPECT_EQ(head() + "\n   25:  D:\\CD\\" + old[24].name + "\n   50:  D:\\CD\\" + old[49].name +
                "\nProcessing directory: D:\\HD\\\nProcessing directory: D:\\CD\\" +
                totals(62, 2, 0, 0),
            r.out);

  const auto cat = t.catalogue();
  ASSERT_EQ(62u, cat.size());
  for (const Rec& was : old) {
    const Rec& now = cat.at(was.name);
    EXPECT_EQ(was.deleted, now.deleted) << was.name;
    EXPECT_EQ(was.path, now.path) << was.name;
    EXPECT_EQ(was.size, now.size) << was.name;
    EXPECT_EQ(was.year, now.year) << was.name;
    EXPECT_EQ(was.month, now.month) << was.name;
    EXPECT_EQ(was.day, now.day) << was.name;
    EXPECT_EQ(was.bits, now.bits) << was.name;
    EXPECT_EQ(1, now.cdrom) << was.name;
    EXPECT_EQ(was.db, now.db) << was.name;
  }
  EXPECT_EQ(1, cat.at(victim.name).deleted);
  for (int n = 0; n < 5; ++n) {
    const auto recs = t.records("KV", n);
    EXPECT_EQ(recs.size(), t.file_count("KV", n)) << n;
    // The index must agree with the records as rewritten; 313 slots is the size used when no size
    // argument is given.
    EXPECT_EQ(to_hex(expected_index(recs, 313)),
              to_hex(t.contents("KV/FILES_" + std::to_string(n) + ".IDX")))
        << n;
  }
}

TEST_F(CdMode, MissingOldDatabaseStopsTheCarryOver) {
  // Databases are loaded in order from 0, so with number 1 gone only the records of database 0
  // come over, though 2 to 4 are still there.
  const std::vector<Rec> first = cd_records(0);
  t.remove("KV/FILES_1.CTL");
  // Most of the catalogue is lost so: the sysop accepts it.
  const Result r = t.run({"/CD", "--accept-shrink"});
  EXPECT_EQ(0, r.code);
  std::string progress;
  // The count is padded to five columns: three spaces before 25, two before 100. With fewer than
  // 25 records no line is expected.
  for (size_t i = 25; i <= first.size(); i += 25)
    progress += "\n" + std::string(i < 100 ? "   " : "  ") + std::to_string(i) + ":  D:\\CD\\" +
                first[i - 1].name;
  EXPECT_EQ(head(true) + progress +
                "\nProcessing directory: D:\\HD\\\nProcessing directory: D:\\CD\\" +
                totals(static_cast<long>(first.size()) + 2, 2, 0, 0),
            r.out);
  EXPECT_EQ(first.size(), cd_records(0).size());
  // cd_records(4) includes database 0, so a difference of zero means that databases 1 to 4 hold no
  // CD-ROM record.
  EXPECT_EQ(0u, cd_records(4).size() - cd_records(0).size());
}

TEST_F(CdMode, WithoutCdModeTheDiscIsScannedAgain) {
  t.remove("KV/FILES_0.CTL");  // no old data file is needed
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(std::string::npos, r.out.find("Loading CD-ROM"));
  // Here all 62 files come from the listings, where CD mode reads only 2.
  EXPECT_NE(std::string::npos, r.out.find(totals(62, 62, 0, 0)));
  EXPECT_EQ(60u, cd_records(4).size());
}

}  // namespace
}  // namespace tdx
