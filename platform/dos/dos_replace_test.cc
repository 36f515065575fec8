// Second names and replacing renames.
#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::ScratchDir;

// Each test gets its own scratch directory mapped as drive D, so the DOS paths below reach files
// made under host names.
class Replace : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
};

TEST_F(Replace, LinkGivesASecondNameAndRefusesAnExistingOne) {
  t.file("db/store.idx", "old index");
  // The upper-case path finds store.idx by a case-blind lookup; the new name is created as
  // spelled, hence STORE.BAK below.
  EXPECT_EQ(dos::link("D:\\DB\\STORE.IDX", "D:\\DB\\STORE.BAK"), 0);
  EXPECT_EQ(t.contents("db/STORE.BAK"), "old index");
  EXPECT_EQ(t.contents("db/store.idx"), "old index");
  EXPECT_EQ(dos::link("D:\\DB\\STORE.IDX", "D:\\DB\\STORE.BAK"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileExists);
  EXPECT_EQ(dos::link("D:\\DB\\NONE.IDX", "D:\\DB\\NONE.BAK"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  // An unmapped drive gives path not found, unlike the missing file above.
  EXPECT_EQ(dos::link("Q:\\STORE.IDX", "D:\\DB\\X.BAK"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
}

TEST_F(Replace, ReplaceTakesTheNameOfAnExistingFile) {
  t.file("db/store.idx", "old index");
  t.file("db/store.ndx", "new index");
  EXPECT_EQ(dos::replace("D:\\DB\\STORE.NDX", "D:\\DB\\STORE.IDX"), 0);
  EXPECT_EQ(t.contents("db/store.idx"), "new index");  // the existing name is kept
  EXPECT_FALSE(t.exists("db/store.ndx"));
  // The source name went away with the first replace, so this one fails before the target is
  // touched.
  EXPECT_EQ(dos::replace("D:\\DB\\STORE.NDX", "D:\\DB\\STORE.IDX"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  EXPECT_EQ(t.contents("db/store.idx"), "new index");
}

}  // namespace
