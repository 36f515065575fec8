// Runs in a row: the previous databases set aside as OFILES_n, the ones
// before them deleted, and a database that cannot be created.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

std::string db(const char* prefix, int n, const char* ext) {
  return std::string("KV/") + prefix + std::to_string(n) + "." + ext;
}

class Rotation : public TwoFileTree {};

TEST_F(Rotation, SecondAndThirdRuns) {
  Result r = t.run();
  EXPECT_EQ(run_text(true), r.out);
  std::string first[5][2];
  for (int n = 0; n < 5; ++n) {
    first[n][0] = t.contents(db("FILES_", n, "CTL"));
    first[n][1] = t.contents(db("FILES_", n, "IDX"));
    EXPECT_FALSE(t.exists(db("OFILES_", n, "CTL")));
  }

  t.file("A/THREE.ZIP", "333");
  t.file("A/FILES.BBS", "ONE.ZIP\r\nTWO.ZIP\r\nTHREE.ZIP\r\n");
  r = t.run();
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\A\\" + init_text() + ren_lines("D:\\KV\\", false) +
                "\nProcessing directory: D:\\A\\" + totals(3, 3, 0, 0),
            r.out);
  std::string second[5][2];
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(first[n][0], t.contents(db("OFILES_", n, "CTL"))) << n;
    EXPECT_EQ(first[n][1], t.contents(db("OFILES_", n, "IDX"))) << n;
    second[n][0] = t.contents(db("FILES_", n, "CTL"));
    second[n][1] = t.contents(db("FILES_", n, "IDX"));
  }
  EXPECT_EQ(3u, t.catalogue().size());

  // The third run deletes the first run's files and keeps the second's.
  r = t.run();
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(second[n][0], t.contents(db("OFILES_", n, "CTL"))) << n;
    EXPECT_EQ(second[n][1], t.contents(db("OFILES_", n, "IDX"))) << n;
  }
}

TEST_F(Rotation, MissingDatabaseLosesItsBackup) {
  t.run();
  t.run();
  t.remove(db("FILES_", 1, "CTL"));
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  std::string rens = ren_lines("D:\\KV\\", false);
  const std::string failing = "REN  D:\\KV\\FILES_1.CTL  OFILES_1.CTL\n";
  rens.insert(rens.find(failing) + failing.size(), kRenFailed);
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\A\\" + init_text() + rens +
                "\nProcessing directory: D:\\A\\" + totals(2, 2, 0, 0),
            r.out);
  EXPECT_FALSE(t.exists(db("OFILES_", 1, "CTL")));
  EXPECT_TRUE(t.exists(db("OFILES_", 1, "IDX")));
  EXPECT_TRUE(t.exists(db("FILES_", 1, "CTL")));
}

TEST_F(Rotation, DatabaseThatCannotBeCreated) {
  t.run();
  std::string first[5];
  for (int n = 0; n < 5; ++n) first[n] = t.contents(db("FILES_", n, "CTL"));
  // A directory in the backup's place: the rename fails and the old
  // database stays where the new one should go.
  t.dir("KV/OFILES_2.CTL");
  const Result r = t.run();
  EXPECT_EQ(1, r.code);
  std::string rens = ren_lines("D:\\KV\\", false);
  const std::string failing = "REN  D:\\KV\\FILES_2.CTL  OFILES_2.CTL\n";
  const size_t cut = rens.find(failing) + failing.size();
  rens = rens.substr(0, cut) + kRenFailed + "REN  D:\\KV\\FILES_2.IDX  OFILES_2.IDX\n";
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\A\\" + init_text() + rens +
                "\nERROR: cannot create ORDA index and data file: D:\\KV\\FILES_2\n",
            r.out);
  EXPECT_NE(std::string::npos, r.err.find("cannot create database " + (t / "KV/FILES_2.CTL")))
      << r.err;
  // The databases set aside before the failure are put back: the last
  // complete catalogue is the one callers see.
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(first[n], t.contents(db("FILES_", n, "CTL"))) << n;
    EXPECT_TRUE(t.exists(db("FILES_", n, "IDX"))) << n;
    if (n != 2) {
      EXPECT_FALSE(t.exists(db("OFILES_", n, "CTL"))) << n;
    }
  }
  EXPECT_FALSE(t.exists("KV/TALLYDEX.RUN"));
}

TEST_F(Rotation, LanDirectoryWithABlankInItsName) {
  // The rename is done in-process on the two names as they are: a blank in
  // the directory cannot split them.
  t.dir("MY DATA");
  t.file("KV/KV.CNF", "LR=D:\\MY DATA\r\n");
  Result r = t.run();
  EXPECT_EQ(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find(ren_lines("D:\\MY DATA\\", true)));
  r = t.run();
  EXPECT_EQ(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find(ren_lines("D:\\MY DATA\\", false)));
  for (int n = 0; n < 5; ++n) {
    EXPECT_TRUE(t.exists("MY DATA/OFILES_" + std::to_string(n) + ".CTL")) << n;
    EXPECT_TRUE(t.exists("MY DATA/FILES_" + std::to_string(n) + ".IDX")) << n;
  }
}

TEST_F(Rotation, LanDirectoryThatDoesNotExist) {
  t.file("KV/KV.CNF", "LR=D:\\NOWHERE\r\n");
  const Result r = t.run();
  EXPECT_EQ(1, r.code);
  const std::string rens =
      "REN  D:\\NOWHERE\\FILES_0.CTL  OFILES_0.CTL\n" + std::string(kRenFailed) +
      "REN  D:\\NOWHERE\\FILES_0.IDX  OFILES_0.IDX\n" + kRenFailed;
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\A\\" + init_text() + rens +
                "\nERROR: cannot create ORDA index and data file: D:\\NOWHERE\\FILES_0\n",
            r.out);
}

}  // namespace
}  // namespace tdx
