// A run that cannot finish keeps the last complete catalogue: another run
// at work, a full disk, a run killed part-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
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
  const int fd = ::open(t.host("KV/TALLYDEX.LCK").c_str(), O_RDWR);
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
  EXPECT_NE(std::string::npos, r.err.find(t.host("KV/TALLYDEX.LCK"))) << r.err;
  EXPECT_EQ(files, snapshot());
  EXPECT_EQ(old_files, snapshot("OFILES_"));
  ::close(fd);

  // Once it is let go, the next run goes ahead, and the lock file stays.
  EXPECT_EQ(0, t.run().code);
  EXPECT_TRUE(t.exists("KV/TALLYDEX.LCK"));
  EXPECT_EQ(files, snapshot("OFILES_"));
}

}  // namespace
}  // namespace tdx
