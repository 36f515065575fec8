/*
 * Checks how host and DOS paths to a store are cut into a directory and a base name, and which
 * lengths are refused. The table test builds a file name from the same split result, so the parts
 * must also join up again; the second test tries lengths on both sides of the limits.
 */
#include "orda/store_path.h"

#include <gtest/gtest.h>

namespace orda_tool {
namespace {

// A directory without a drive letter gets "?:" in front, while a bare name keeps an empty dir. The
// endings .CTL and .idx are dropped, but A.B keeps its dot.
TEST(StorePath, SplitsDirectoryAndName) {
  struct Case {
    const char* store;
    const char* dir;
    const char* name;
    const char* ctl;
  } cases[] = {
      {"ST", "", "ST", "ST.CTL"},
      {"./ST", "?:.\\", "ST", "?:.\\ST.CTL"},
      {"a/ST", "?:a\\", "ST", "?:a\\ST.CTL"},
      {"/tmp/x/files_0", "?:\\tmp\\x\\", "files_0", "?:\\tmp\\x\\files_0.CTL"},
      {"\\ST", "?:\\", "ST", "?:\\ST.CTL"},
      {"D:\\DB\\FILES_1", "D:\\DB\\", "FILES_1", "D:\\DB\\FILES_1.CTL"},
      {"D:ST", "D:\\", "ST", "D:\\ST.CTL"},
      {"db/FILES_0.CTL", "?:db\\", "FILES_0", "?:db\\FILES_0.CTL"},
      {"FILES_0.idx", "", "FILES_0", "FILES_0.CTL"},
      {"A.B", "", "A.B", "A.B.CTL"},
  };
  for (const auto& c : cases) {
    StorePath p;
    std::string error;
    ASSERT_TRUE(split_store_path(c.store, &p, &error)) << c.store << ": " << error;
    EXPECT_EQ(p.dir, c.dir) << c.store;
    EXPECT_EQ(p.name, c.name) << c.store;
    EXPECT_EQ(p.file(".CTL"), c.ctl) << c.store;
  }
}

TEST(StorePath, RefusesWhatDoesNotFitTheStoresFields) {
  StorePath p;
  std::string error;
  EXPECT_FALSE(split_store_path("dir/", &p, &error));
  EXPECT_FALSE(split_store_path("SIXTEEN_CHARS_XX", &p, &error));
  EXPECT_TRUE(split_store_path("FIFTEEN_CHARS_X", &p, &error));
  // 79 characters with ".CTL" is the most the store's file names hold.
  // A host directory takes two more for its drive.
  EXPECT_TRUE(split_store_path(std::string(58, 'd') + "/" + std::string(14, 'n'), &p, &error)) << error;
  // 2 for "?:", 58, a backslash, 15 and 4 for ".CTL" make 80, one too many.
  EXPECT_FALSE(split_store_path(std::string(58, 'd') + "/" + std::string(15, 'n'), &p, &error));
  EXPECT_TRUE(split_store_path("D:" + std::string(58, 'd') + "\\" + std::string(14, 'n'), &p, &error));

  std::string dir;
  ASSERT_TRUE(directory_path("/srv/bbs", &dir, &error));
  EXPECT_EQ(dir, "?:\\srv\\bbs\\");
  ASSERT_TRUE(directory_path("/srv/bbs/", &dir, &error));
  EXPECT_EQ(dir, "?:\\srv\\bbs\\");
  // With "?:" and the closing backslash, 66 becomes 69 and is refused; 65 becomes 68 and fits.
  EXPECT_FALSE(directory_path(std::string(66, 'd'), &dir, &error));
  EXPECT_TRUE(directory_path(std::string(65, 'd'), &dir, &error));
}

}  // namespace
}  // namespace orda_tool
