// DOS paths on the host: drives, case, relative paths, bad input.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "testsupport/test_tree.h"

namespace {

using testing_tree::Tree;

std::string resolved(const char* dos_path, int* err = nullptr) {
  char buf[4096];
  int e = dos::resolve(dos_path, buf, sizeof buf) ? dos::last_error() : 0;
  if (err) *err = e;
  return e ? std::string() : std::string(buf);
}

class Paths : public ::testing::Test {
 protected:
  Tree t;
};

TEST_F(Paths, DriveMatchesEachComponentExactlyThenBlindToCase) {
  t.file("files/Util/files.bbs", "x");
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\FILES.BBS"), t.host("files/Util/files.bbs"));
  EXPECT_EQ(resolved("d:/files/util/Files.Bbs"), t.host("files/Util/files.bbs"));
  // An exact match wins over one that differs in case.
  t.file("files/Util/FILES.BBS", "y");
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\FILES.BBS"), t.host("files/Util/FILES.BBS"));
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\files.bbs"), t.host("files/Util/files.bbs"));
}

TEST_F(Paths, ChangedDirectoriesAreReadAgain) {
  t.file("lower/abc.txt");
  t.touch("lower", 2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(resolved("D:\\LOWER\\ABC.TXT"), t.host("lower/abc.txt"));
  t.file("lower/Xyz.txt");
  t.touch("lower", 2000, 1, 1, 0, 0, 0);  // the same times as before, but a new change time
  EXPECT_EQ(resolved("D:\\LOWER\\XYZ.TXT"), t.host("lower/Xyz.txt"));
  ASSERT_EQ(std::rename(t.host("lower/abc.txt").c_str(), t.host("lower/aBc.txt").c_str()), 0);
  EXPECT_EQ(resolved("D:\\LOWER\\ABC.TXT"), t.host("lower/aBc.txt"));
}

TEST_F(Paths, NewNamesKeepTheirCaseInExistingDirectories) {
  t.dir("data");
  EXPECT_EQ(resolved("D:\\DATA\\New.Txt"), t.host("data/New.Txt"));
  int h = dos::create("D:\\DATA\\NewFile.CTL");
  ASSERT_GE(h, 5);
  dos::close(h);
  EXPECT_TRUE(t.exists("data/NewFile.CTL"));
}

TEST_F(Paths, UnmappedDriveAndMissingDirectoryAreNotFound) {
  int e = 0;
  resolved("Q:\\X.TXT", &e);
  EXPECT_EQ(e, dos::kErrPathNotFound);
  EXPECT_EQ(dos::open("Q:\\X.TXT", dos::kOpenRead), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::open("D:\\NODIR\\X.TXT", dos::kOpenRead), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::open("D:\\X.TXT", dos::kOpenRead), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  EXPECT_EQ(dos::find_first("Q:\\*.*", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
}

TEST_F(Paths, RelativeAndRootRelative) {
  t.file("sub/dir/a.txt");
  t.chdir("sub");
  EXPECT_EQ(resolved("DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  EXPECT_EQ(resolved("..\\SUB\\.\\DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  EXPECT_EQ(resolved("D:DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  // With the current directory on another drive, a drive's relative path
  // starts at its root.
  setenv("DOSDRIVE_E", t.host("sub").c_str(), 1);
  EXPECT_EQ(resolved("D:SUB\\DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  EXPECT_EQ(resolved("E:DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  unsetenv("DOSDRIVE_E");
  EXPECT_EQ(resolved("D:\\SUB\\DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  // Without a drive, a leading separator starts at the host's root.
  EXPECT_EQ(resolved((t.host("SUB/DIR/A.TXT")).c_str()), t.host("sub/dir/a.txt"));
  std::string back = t.host("sub/dir/a.txt");
  for (char& c : back)
    if (c == '/') c = '\\';
  EXPECT_EQ(resolved(back.c_str()), t.host("sub/dir/a.txt"));
  // Programs upper-case the paths they are given; host paths survive it.
  for (char& c : back) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(resolved(back.c_str()), t.host("sub/dir/a.txt"));
}

TEST_F(Paths, CurrentDirectoryAsDosShowsIt) {
  char buf[128];
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "D:\\");
  t.dir("sub/Dir");
  t.chdir("sub/Dir");
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "D:\\SUB\\DIR");
  // The longest root wins.
  setenv("DOSDRIVE_E", t.host("sub").c_str(), 1);
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "E:\\DIR");
  unsetenv("DOSDRIVE_E");
  char tiny[4];
  EXPECT_EQ(dos::get_cwd(tiny, sizeof tiny), -1);
}

TEST_F(Paths, CurrentDirectoryUnderNoDriveIsTheHostPath) {
  unsetenv("DOSDRIVE_D");
  char buf[4096];
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  std::string want = t.root();
  for (char& c : want)
    if (c == '/') c = '\\';
  EXPECT_EQ(std::string(buf), want);
}

TEST_F(Paths, HostPathsCannotClimbAboveTheHostRoot) {
  unsetenv("DOSDRIVE_D");
  std::string up;
  for (char c : t.root())
    if (c == '/') up += "..\\";
  int e = 0;
  EXPECT_EQ(resolved((up + "ETC").c_str()), "/etc");  // up to the host root exactly
  resolved((up + "..\\ETC").c_str(), &e);
  EXPECT_EQ(e, dos::kErrPathNotFound);
  resolved("\\..\\ETC", &e);
  EXPECT_EQ(e, dos::kErrPathNotFound);
}

TEST_F(Paths, BadInputGetsDosErrors) {
  t.file("a/b.txt");
  struct Case {
    std::string path;
    uint16_t open_error;
  } cases[] = {
      {"", dos::kErrPathNotFound},
      {"D:\\..\\ETC\\PASSWD", dos::kErrPathNotFound},
      {"D:\\A\\..\\..\\B.TXT", dos::kErrPathNotFound},
      {"..\\x.txt", dos::kErrPathNotFound},  // the current directory is the drive's root
      {"D:..\\x.txt", dos::kErrPathNotFound},
      {"D:\\A\\B|C.TXT", dos::kErrFileNotFound},
      {"D:\\A\\B?.TXT", dos::kErrFileNotFound},
      {"D:\\A<\\B.TXT", dos::kErrPathNotFound},
      {"D:\\A\\\\B.TXT", dos::kErrPathNotFound},
      {"D:\\A\\", dos::kErrPathNotFound},
      {"D:", dos::kErrPathNotFound},
      {"D:\\" + std::string(130, 'A'), dos::kErrPathNotFound},
      {"D:\\" + std::string(70, 'A') + "\\X", dos::kErrPathNotFound},
      {std::string("D:\\A\\B\x01.TXT"), dos::kErrFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos::open(c.path.c_str(), dos::kOpenReadWrite), -1);
    EXPECT_EQ(dos::last_error(), c.open_error);
    EXPECT_EQ(dos::create(c.path.c_str()), -1);
    EXPECT_NE(dos::last_error(), dos::kErrNone);
  }
  EXPECT_EQ(dos::open(nullptr, 0), -1);
  // Nothing was made anywhere.
  EXPECT_FALSE(t.exists("../ETC"));
}

TEST_F(Paths, RandomTextNeverLeavesTheDrive) {
  t.file("in/side.txt");
  t.dir("Deep/er/still");
  t.chdir("Deep/er");
  const char* const tokens[] = {"in", "SIDE.TXT", "deep", "ER", "..", ".", "\\", "\\", "/",
                                "X", "*", "|", "\x01", "\xe9", ":", "a b", "..."};
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  int inside = 0;
  for (int i = 0; i < 20000; i++) {
    std::string p = next() % 4 ? "D:" : "";
    for (size_t k = next() % 30; k > 0; k--) p += tokens[next() % (sizeof tokens / sizeof *tokens)];
    int f = dos::find_first(p.c_str(), dos::kAttrDirectory) ? dos::last_error() : 0;
    EXPECT_TRUE(f == 0 || f == dos::kErrNoMoreFiles || f == dos::kErrPathNotFound ||
                f == dos::kErrAccessDenied) << p;
    char host[4096];
    int e = dos::resolve(p.c_str(), host, sizeof host) ? dos::last_error() : 0;
    if (e != 0) {
      EXPECT_TRUE(e == dos::kErrPathNotFound || e == dos::kErrFileNotFound ||
                  e == dos::kErrAccessDenied) << p;
      continue;
    }
    std::string h = host;
    // Without a drive a leading separator names a host path; relative
    // paths start in the drive, where the current directory is.
    if (!p.empty() && (p[0] == '\\' || p[0] == '/')) continue;
    EXPECT_TRUE(h == t.root() || h.compare(0, t.root().size() + 1, t.root() + "/") == 0)
        << p << " -> " << h;
    inside++;
  }
  EXPECT_GT(inside, 1000);
}

}  // namespace
