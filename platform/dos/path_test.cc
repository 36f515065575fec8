// DOS paths on the host: drives, case, relative paths, bad input.
#include <gtest/gtest.h>

#include <filesystem>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::ScratchDir;

std::string resolved(const char* dos_path, int* err = nullptr) {
  char buf[4096];
  int e = dos::resolve(dos_path, buf, sizeof buf) ? dos::last_error() : 0;
  if (err) *err = e;
  return e ? std::string() : std::string(buf);
}

class Paths : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
};

TEST_F(Paths, DriveMatchesEachComponentExactlyThenBlindToCase) {
  t.file("files/Util/files.bbs", "x");
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\FILES.BBS"), t / "files/Util/files.bbs");
  EXPECT_EQ(resolved("d:/files/util/Files.Bbs"), t / "files/Util/files.bbs");
  // An exact match wins over one that differs in case.
  t.file("files/Util/FILES.BBS", "y");
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\FILES.BBS"), t / "files/Util/FILES.BBS");
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\files.bbs"), t / "files/Util/files.bbs");
}

// Directories whose names differ only in case all serve the DOS name: the
// exact spelling first, then the others in byte order, until one holds the
// rest of the path.
TEST_F(Paths, EverySpellingOfADirectoryIsTried) {
  t.file("FILES/A.ZIP");
  t.file("files/B.ZIP");
  t.file("Files/util/C.ZIP");
  t.file("files/UTIL/D.ZIP");
  t.file("AREA");  // a file where a directory is looked for
  t.file("area/E.ZIP");
  struct Case {
    const char* path;
    const char* want;  // host path below the drive, "" when there is none
  } cases[] = {
      {"D:\\FILES\\A.ZIP", "FILES/A.ZIP"},
      {"D:\\FILES\\B.ZIP", "files/B.ZIP"},
      {"D:\\files\\A.ZIP", "FILES/A.ZIP"},
      {"D:\\fiLES\\B.ZIP", "files/B.ZIP"},
      {"D:\\FILES\\UTIL\\C.ZIP", "Files/util/C.ZIP"},
      {"D:\\FILES\\UTIL\\D.ZIP", "files/UTIL/D.ZIP"},
      {"D:\\FILES\\UTIL\\E.ZIP", "Files/util/E.ZIP"},  // missing: the first that holds UTIL
      {"D:\\AREA\\E.ZIP", "area/E.ZIP"},
      {"D:\\FILES\\NEW.TXT", "FILES/NEW.TXT"},  // a new name: in the exact spelling
      {"D:\\Files\\NEW.TXT", "Files/NEW.TXT"},
      {"D:\\FILED\\NEW.TXT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(resolved(c.path), *c.want ? t / c.want : "");
  }
  int h = dos::open("D:\\FILES\\UTIL\\D.ZIP", dos::kOpenRead);
  EXPECT_GE(h, 5);
  dos::close(h);
  // A search looks in the first spelling that holds its directory.
  dos::FindRecord rec;
  dos::set_dta(&rec);
  ASSERT_EQ(dos::find_first("D:\\FILES\\UTIL\\*.ZIP", 0), 0);
  EXPECT_STREQ(rec.name, "C.ZIP");
  dos::set_dta(nullptr);
  h = dos::create("D:\\FILES\\NEW.TXT");
  ASSERT_GE(h, 5);
  dos::close(h);
  EXPECT_TRUE(t.exists("FILES/NEW.TXT"));
}

TEST_F(Paths, ChangedDirectoriesAreReadAgain) {
  t.file("lower/abc.txt");
  t.touch("lower", 2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(resolved("D:\\LOWER\\ABC.TXT"), t / "lower/abc.txt");
  t.file("lower/Xyz.txt");
  t.touch("lower", 2000, 1, 1, 0, 0, 0);  // the same times as before, but a new change time
  EXPECT_EQ(resolved("D:\\LOWER\\XYZ.TXT"), t / "lower/Xyz.txt");
  ASSERT_EQ(std::rename((t / "lower/abc.txt").c_str(), (t / "lower/aBc.txt").c_str()), 0);
  EXPECT_EQ(resolved("D:\\LOWER\\ABC.TXT"), t / "lower/aBc.txt");
}

TEST_F(Paths, NewNamesKeepTheirCaseInExistingDirectories) {
  t.dir("data");
  EXPECT_EQ(resolved("D:\\DATA\\New.Txt"), t / "data/New.Txt");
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
  t.enter("sub");
  EXPECT_EQ(resolved("DIR\\A.TXT"), t / "sub/dir/a.txt");
  EXPECT_EQ(resolved("..\\SUB\\.\\DIR\\A.TXT"), t / "sub/dir/a.txt");
  EXPECT_EQ(resolved("D:DIR\\A.TXT"), t / "sub/dir/a.txt");
  // With the current directory on another drive, a drive's relative path
  // starts at its root.
  setenv("DOSDRIVE_E", (t / "sub").c_str(), 1);
  EXPECT_EQ(resolved("D:SUB\\DIR\\A.TXT"), t / "sub/dir/a.txt");
  EXPECT_EQ(resolved("E:DIR\\A.TXT"), t / "sub/dir/a.txt");
  unsetenv("DOSDRIVE_E");
  EXPECT_EQ(resolved("D:\\SUB\\DIR\\A.TXT"), t / "sub/dir/a.txt");
  // Without a drive, a leading separator starts at the current drive's root.
  EXPECT_EQ(resolved("\\SUB\\DIR\\A.TXT"), t / "sub/dir/a.txt");
  // Programs upper-case the paths they are given; host paths survive it.
  std::string upper = t / "sub/dir/a.txt";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(resolved(dos::from_host_path(upper).c_str()), t / "sub/dir/a.txt");
}

// A path without a drive letter lies on the drive that holds the current
// directory (the longest root winning), or on the host's root when no
// drive does; ".." never leaves the drive.
TEST_F(Paths, PathWithoutADriveLetterLiesOnTheCurrentDrive) {
  t.file("ETC/passwd", "drive");
  t.file("sub/ETC/passwd", "inner drive");
  t.file("sub/dir/x.txt");
  t.dir("off/dir");
  setenv("DOSDRIVE_E", (t / "sub").c_str(), 1);
  // DOSDRIVE_F's root has a final slash, and G's is reached through a link.
  setenv("DOSDRIVE_F", (t / "sub/dir" + "/").c_str(), 1);
  std::filesystem::create_directory_symlink(t / "sub/dir", t / "link");
  struct Case {
    const char* cwd;
    const char* path;
    std::string want;  // "" when the path leads nowhere
  } cases[] = {
      {"", "\\ETC\\PASSWD", t / "ETC/passwd"},
      {"off/dir", "\\ETC\\PASSWD", t / "ETC/passwd"},
      {"sub", "\\ETC\\PASSWD", t / "sub/ETC/passwd"},
      {"sub", "/etc/passwd", t / "sub/ETC/passwd"},
      {"sub", "..\\ETC\\PASSWD", ""},
      {"sub", "D:ETC\\PASSWD", t / "ETC/passwd"},
      {"sub", "D:..\\ETC\\PASSWD", ""},
      {"sub/dir", "\\X.TXT", t / "sub/dir/x.txt"},
      {"sub/dir", "..\\X.TXT", ""},
      {"sub/dir", "X.TXT", t / "sub/dir/x.txt"},
      {"off/dir", "..\\..\\ETC\\PASSWD", t / "ETC/passwd"},
      {"off/dir", "..\\..\\..\\ETC\\PASSWD", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cwd) + ": " + c.path);
    t.enter(c.cwd);
    EXPECT_EQ(resolved(c.path), c.want);
  }
  setenv("DOSDRIVE_G", (t / "link").c_str(), 1);
  unsetenv("DOSDRIVE_F");
  t.enter("link");
  EXPECT_EQ(resolved("\\X.TXT"), t / "link/x.txt");
  unsetenv("DOSDRIVE_E");
  unsetenv("DOSDRIVE_G");
  unsetenv("DOSDRIVE_D");
  t.enter("");
  EXPECT_EQ(resolved("\\ETC"), "/etc");  // the host's root
}

TEST_F(Paths, OnlyPathsOnAMappedDriveAreOnOne) {
  struct Case {
    const char* path;
    bool on_drive;  // with the current directory on drive D:, and off every drive
    bool off_drive;
  } cases[] = {
      {"D:\\FILES", true, true},  {"d:x", true, true},          {"\\ETC", true, false},
      {"ETC", true, false},       {"", true, false},            {"..\\..\\ETC", true, false},
      {"Q:\\FILES", false, false}, {"?:\\ETC", false, false},   {"*:\\ETC", false, false},
  };
  t.dir("d");
  t.dir("off");
  for (bool on : {true, false}) {
    if (!on) {
      setenv("DOSDRIVE_D", (t / "d").c_str(), 1);
      t.enter("off");
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (on ? " on D:" : " off the drives"));
      EXPECT_EQ(dos::on_mapped_drive(c.path), on ? c.on_drive : c.off_drive);
    }
    EXPECT_FALSE(dos::on_mapped_drive(nullptr));
    EXPECT_FALSE(dos::on_mapped_drive(dos::from_host_path(t / "d").c_str()));
  }
}

// The sysop's host paths mean the same wherever the current directory is:
// absolute, relative to it, and with names DOS would refuse.
TEST_F(Paths, HostPathsNameTheHostFileWhereverTheCurrentDirectoryIs) {
  t.file("data/c++,v/FILES_0.CTL");
  t.dir("elsewhere");
  const std::string want = t / "data/c++,v/FILES_0.CTL";
  for (const char* cwd : {"", "data"}) {
    SCOPED_TRACE(cwd);
    t.enter(cwd);
    EXPECT_EQ(resolved(dos::from_host_path(t / "data/c++,v/files_0.ctl").c_str()), want);
    EXPECT_EQ(resolved(dos::from_host_path("/").c_str()), "/");
  }
  t.enter("elsewhere");
  EXPECT_EQ(resolved(dos::from_host_path("../data/c++,v/FILES_0.CTL").c_str()), want);
  EXPECT_EQ(dos::from_host_path("../data/x"), "?:..\\data\\x");
  unsetenv("DOSDRIVE_D");
  EXPECT_EQ(resolved(dos::from_host_path(t / "data/c++,v/FILES_0.CTL").c_str()), want);
  int h = dos::create(dos::from_host_path(t / "data/New+File").c_str());
  ASSERT_GE(h, 5);
  dos::close(h);
  EXPECT_TRUE(t.exists("data/New+File"));
}

TEST_F(Paths, CurrentDirectoryAsDosShowsIt) {
  char buf[128];
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "D:\\");
  t.dir("sub/Dir");
  t.enter("sub/Dir");
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "D:\\SUB\\DIR");
  // The longest root wins.
  setenv("DOSDRIVE_E", (t / "sub").c_str(), 1);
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
  std::string want = t.path();
  for (char& c : want)
    if (c == '/') c = '\\';
  EXPECT_EQ(std::string(buf), want);
}

TEST_F(Paths, HostPathsCannotClimbAboveTheHostRoot) {
  unsetenv("DOSDRIVE_D");
  std::string up;
  for (char c : t.path())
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
  t.enter("Deep/er");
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
    EXPECT_TRUE(h == t.path() || h.compare(0, t.path().size() + 1, t.path() + "/") == 0)
        << p << " -> " << h;
    inside++;
  }
  EXPECT_GT(inside, 1000);
}

}  // namespace
