#include "catalogue/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testsupport/scratch_dir.h"

namespace catalogue {
namespace {

using test_support::ScratchDir;

std::vector<std::string> names_in(const ScratchDir& t) {
  std::vector<std::string> names;
  DIR* d = ::opendir(t.path().c_str());
  while (dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(d);
  return names;
}

// A page streamed in pieces of every size, some larger than the buffer,
// lands whole and leaves no temporary file.
TEST(ReplacementFile, StreamedPiecesLandWhole) {
  ScratchDir t("replace");
  t.file("page.html", "old");
  std::string want;
  ReplacementFile file(t / "page.html");
  std::string error;
  ASSERT_TRUE(file.open(&error)) << error;
  std::ostream out(&file);
  for (size_t size : {1u, 7u, 4096u, 300000u, 3u, 1u << 20, 11u}) {
    std::string piece(size, static_cast<char>('a' + size % 26));
    out << piece;
    want += piece;
  }
  for (int i = 0; i < 100000; ++i) {
    out << static_cast<char>('0' + i % 10);
    want += static_cast<char>('0' + i % 10);
  }
  EXPECT_EQ(t.contents("page.html"), "old");
  ASSERT_TRUE(file.commit(&error)) << error;
  EXPECT_EQ(t.contents("page.html"), want);
  EXPECT_EQ(names_in(t), std::vector<std::string>{"page.html"});
}

// Without a commit, or when the rename is refused (a directory stands in
// the target's place), the old file stays as it was and no temporary file
// is left; the refusal names the target.
TEST(ReplacementFile, WhatIsNotCommittedLeavesNothing) {
  ScratchDir t("replace");
  t.file("list.txt", "old");
  {
    ReplacementFile file(t / "list.txt");
    std::string error;
    ASSERT_TRUE(file.open(&error)) << error;
    std::ostream(&file) << "new";
  }
  EXPECT_EQ(t.contents("list.txt"), "old");
  EXPECT_EQ(names_in(t), std::vector<std::string>{"list.txt"});

  t.dir("taken");
  t.file("taken/x", "");
  std::string error;
  EXPECT_FALSE(replace_file(t / "taken", "new", &error));
  EXPECT_NE(error.find("cannot write " + (t / "taken") + ": "), std::string::npos) << error;
  EXPECT_EQ(names_in(t).size(), 2u);
  EXPECT_TRUE(t.exists("taken/x"));
}

}  // namespace
}  // namespace catalogue
