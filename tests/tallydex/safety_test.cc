// A run that cannot finish keeps the last complete catalogue: another run
// at work, a full disk, a run killed part-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

std::string file_of(const char* prefix, int n, const char* ext) {
  return std::string("KV/") + prefix + std::to_string(n) + "." + ext;
}

class Safety : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string listing;
    for (int i = 1; i <= 30; ++i) {
      const std::string name = "F" + std::to_string(i) + ".ZIP";
      t.file("A/" + name, std::string(static_cast<size_t>(i), 'x'));
      listing += name + "\r\n";
    }
    t.file("A/FILES.BBS", listing);
    t.file("KV/KVDIR.BBS", "A D:\\A\r\n");
  }
  // Every database file of the catalogue, as bytes.
  std::string snapshot(const char* prefix = "FILES_") const {
    std::string all;
    for (int n = 0; n < 5; ++n)
      for (const char* ext : {"CTL", "IDX"}) {
        const std::string rel = file_of(prefix, n, ext);
        all += std::to_string(n) + ext + (t.exists(rel) ? " " + std::to_string(std::hash<std::string>()(t.contents(rel)))
                                    : " missing") + "\n";
      }
    return all;
  }
  Tree t;
};

TEST_F(Safety, SecondRunWhileOneHoldsTheLockChangesNothing) {
  ASSERT_EQ(0, t.run().code);
  ASSERT_EQ(0, t.run().code);
  const std::string files = snapshot();
  const std::string old_files = snapshot("OFILES_");

  // This process stands for the run at work: it holds the lock file's lock.
  const int fd = ::open((t / "KV/TALLYDEX.LCK").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  ASSERT_EQ(0, fcntl(fd, F_SETLK, &fl));

  const Result r = t.run({"/CD"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(std::string(kBanner) + "\nA    D:\\A\\", r.out);
  EXPECT_NE(std::string::npos, r.err.find("another run")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find(t / "KV/TALLYDEX.LCK")) << r.err;
  EXPECT_EQ(files, snapshot());
  EXPECT_EQ(old_files, snapshot("OFILES_"));
  ::close(fd);

  // Once it is let go, the next run goes ahead, and the lock file stays.
  EXPECT_EQ(0, t.run().code);
  EXPECT_TRUE(t.exists("KV/TALLYDEX.LCK"));
  EXPECT_EQ(files, snapshot("OFILES_"));
}

// A FIFO or a device where a file is expected is a file that does not
// exist: the run neither waits on it nor reads it, and ends as it ends when
// the file is missing.
TEST(SpecialFiles, FifoOrDeviceIsAMissingFile) {
  struct Case {
    const char* what;
    const char* rel;     // the file that is replaced
    bool device;         // /dev/zero linked in its place, else a FIFO
    size_t records;      // what the catalogue holds without the file
  };
  const Case cases[] = {
      {"FIFO as KV.CNF", "KV/KV.CNF", false, 2},
      {"FIFO as a listing", "A/FILES.BBS", false, 0},
      {"FIFO as an include", "A/MORE.LST", false, 1},
      {"device as a listing", "A/FILES.BBS", true, 0},
  };
  for (const Case& c : cases) {
    std::string outs[2];
    std::map<std::string, Rec> cats[2];
    for (int special = 0; special < 2; ++special) {
      Tree t;
      // A second area keeps the run going when the first one's listing
      // is missing.
      t.file("KV/KVDIR.BBS", "A D:\\A\r\nA D:\\B\r\n");
      t.file("B/FILES.BBS", "");
      t.file("A/F1.ZIP", "one");
      t.file("A/F2.ZIP", "two");
      t.file("A/FILES.BBS", "F1.ZIP  first\r\n\x06" "D:\\A\\MORE.LST\r\n");
      t.file("A/MORE.LST", "F2.ZIP  second\r\n");
      t.file("KV/KV.CNF", "BB=Board\r\n");
      t.remove(c.rel);
      if (special) {
        if (c.device) {
          ASSERT_EQ(0, ::symlink("/dev/zero", (t / c.rel).c_str())) << c.what;
        } else {
          ASSERT_EQ(0, ::mkfifo((t / c.rel).c_str(), 0644)) << c.what;
        }
      }
      const Result r = t.run();
      EXPECT_EQ(0, r.code) << c.what << "\n" << r.err;
      outs[special] = r.out;
      cats[special] = t.catalogue();
    }
    EXPECT_EQ(outs[0], outs[1]) << c.what;
    // The missing file costs exactly what it holds, nothing else.
    EXPECT_EQ(c.records, cats[0].size()) << c.what;
    EXPECT_EQ(cats[0].size(), cats[1].size()) << c.what;
    for (const auto& [name, rec] : cats[0]) EXPECT_EQ(1u, cats[1].count(name)) << c.what << ": " << name;
  }
}

}  // namespace
}  // namespace tdx
