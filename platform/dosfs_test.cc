// File services: paths, handles, reads and writes, locks.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/test_tree.h"

namespace {

using testing_tree::Tree;

// Gives the host path for a DOS path, or an empty string on failure; the error code, 0 on success,
// goes to *err when the caller asks for it.
std::string resolved(const char* dos_path, int* err = nullptr) {
  char buf[4096];
  int e = dos::resolve(dos_path, buf, sizeof buf);
  if (err) *err = e;
  return e ? std::string() : std::string(buf);
}

// Each test starts with D: mapped to the root of its own tree and with that root as the current
// directory.
class Paths : public ::testing::Test {
 protected:
  Tree t;
};

TEST_F(Paths, DriveMatchesEachComponentExactlyThenBlindToCase) {
  t.file("files/Util/files.bbs", "x");
  // Only one spelling exists on the host here, so each component is found by the comparison that
  // ignores case.
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\FILES.BBS"), t.host("files/Util/files.bbs"));
  EXPECT_EQ(resolved("d:/files/util/Files.Bbs"), t.host("files/Util/files.bbs"));
  // An exact match wins over one that differs in case.
  t.file("files/Util/FILES.BBS", "y");
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\FILES.BBS"), t.host("files/Util/FILES.BBS"));
  EXPECT_EQ(resolved("D:\\FILES\\UTIL\\files.bbs"), t.host("files/Util/files.bbs"));
}

TEST_F(Paths, NewNamesKeepTheirCaseInExistingDirectories) {
  t.dir("data");
  // DATA is found as the existing data, but nothing matches the last component, so it stays as
  // typed.
  EXPECT_EQ(resolved("D:\\DATA\\New.Txt"), t.host("data/New.Txt"));
  int h = dos::create("D:\\DATA\\NewFile.CTL");
  // The first five handles, 0 to 4, are the standard devices in DOS, so a file's handle is at
  // least 5.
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
  // A missing directory on the way gives path not found; when only the last component is missing,
  // as in the next open, it is file not found.
  EXPECT_EQ(dos::open("D:\\NODIR\\X.TXT", dos::kOpenRead), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::open("D:\\X.TXT", dos::kOpenRead), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  // find_first() returns the error code itself, where open() returns -1 and leaves the code to
  // last_error().
  EXPECT_EQ(dos::find_first("Q:\\*.*", 0), dos::kErrPathNotFound);
}

TEST_F(Paths, RelativeAndRootRelative) {
  t.file("sub/dir/a.txt");
  t.chdir("sub");
  EXPECT_EQ(resolved("DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  EXPECT_EQ(resolved("..\\SUB\\.\\DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  // A drive with no separator after it is relative to the current directory, so D:DIR means
  // sub/dir here and not dir under the root.
  EXPECT_EQ(resolved("D:DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  EXPECT_EQ(resolved("D:\\SUB\\DIR\\A.TXT"), t.host("sub/dir/a.txt"));
  // Without a drive, a leading separator starts at the host's root.
  EXPECT_EQ(resolved((t.host("SUB/DIR/A.TXT")).c_str()), t.host("sub/dir/a.txt"));
  std::string back = t.host("sub/dir/a.txt");
  for (char& c : back)
    if (c == '/') c = '\\';
  // The same absolute host path is found with backslashes as with slashes.
  EXPECT_EQ(resolved(back.c_str()), t.host("sub/dir/a.txt"));
}

TEST_F(Paths, CurrentDirectoryAsDosShowsIt) {
  char buf[128];
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "D:\\");
  t.dir("sub/Dir");
  t.chdir("sub/Dir");
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  // The host directory is sub/Dir; the DOS form is given in upper case.
  EXPECT_STREQ(buf, "D:\\SUB\\DIR");
  // The longest root wins.
  setenv("DOSDRIVE_E", t.host("sub").c_str(), 1);
  // Both D: and E: now contain the current directory. E: is mapped to sub, the deeper of the two,
  // so only DIR is left after it.
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "E:\\DIR");
  unsetenv("DOSDRIVE_E");
  char tiny[4];
  // D:\SUB\DIR does not fit in four bytes, and the call fails instead of cutting the path short.
  EXPECT_EQ(dos::get_cwd(tiny, sizeof tiny), -1);
}

TEST_F(Paths, CurrentDirectoryUnderNoDriveIsTheHostPath) {
  // With no drive left that covers the directory, the host path is returned with its case kept and
  // only the separators turned.
  unsetenv("DOSDRIVE_D");
  char buf[4096];
  ASSERT_EQ(dos::get_cwd(buf, sizeof buf), 0);
  std::string want = t.root();
  for (char& c : want)
    if (c == '/') c = '\\';
  EXPECT_EQ(std::string(buf), want);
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
    // A bad last component gives file not found, while a bad directory, a climb above the root or
    // a malformed path gives path not found. For create() only the failure is checked, not which
    // code it leaves.
    EXPECT_EQ(dos::open(c.path.c_str(), dos::kOpenReadWrite), -1);
    EXPECT_EQ(dos::last_error(), c.open_error);
    EXPECT_EQ(dos::create(c.path.c_str()), -1);
    EXPECT_NE(dos::last_error(), dos::kErrNone);
  }
  EXPECT_EQ(dos::open(nullptr, 0), -1);
  // Nothing was made anywhere.
  EXPECT_FALSE(t.exists("../ETC"));
}

class Files : public ::testing::Test {
 protected:
  Tree t;
};

TEST_F(Files, CreateWriteSeekReadLength) {
  int h = dos::create("D:\\NEW.DAT");
  ASSERT_GE(h, 5);
  EXPECT_EQ(dos::write(h, "hello world", 11), 11);
  EXPECT_EQ(dos::length(h), 11);
  EXPECT_EQ(dos::seek(h, 6, dos::kSeekSet), 6);
  char buf[16] = {};
  EXPECT_EQ(dos::read(h, buf, 5), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(dos::read(h, buf, 5), 0);  // end of file
  // Five back from the end at 11 is 6, and one back from there is 5, the blank that the next write
  // turns into an underscore.
  EXPECT_EQ(dos::seek(h, -5, dos::kSeekEnd), 6);
  EXPECT_EQ(dos::seek(h, -1, dos::kSeekCur), 5);
  EXPECT_EQ(dos::write(h, "_", 1), 1);
  // Seeking past the end is allowed and leaves the file at 11 bytes. The write at 20 then makes it
  // 21 long, with nine zero bytes at 11 to 19.
  EXPECT_EQ(dos::seek(h, 20, dos::kSeekSet), 20);
  EXPECT_EQ(dos::length(h), 11);  // the position is not the length
  EXPECT_EQ(dos::write(h, "!", 1), 1);
  EXPECT_EQ(dos::length(h), 21);
  EXPECT_EQ(dos::close(h), 0);
  // The length is passed explicitly because the expected text holds zero bytes, at which a plain
  // literal would end.
  EXPECT_EQ(t.contents("NEW.DAT"), std::string("hello_world\0\0\0\0\0\0\0\0\0!", 21));
  EXPECT_EQ(dos::close(h), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidHandle);
}

TEST_F(Files, CreateTruncatesAndCreateNewRefusesAnExistingFile) {
  t.file("old.dat", "0123456789");
  // OLD.DAT counts as existing because old.dat matches it without regard to case; the refusal
  // leaves the contents alone.
  int h = dos::create_new("D:\\OLD.DAT");
  EXPECT_EQ(h, -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileExists);
  EXPECT_EQ(t.contents("old.dat"), "0123456789");
  h = dos::create("D:\\OLD.DAT");
  ASSERT_GE(h, 5);
  EXPECT_EQ(dos::length(h), 0);
  dos::close(h);
  EXPECT_FALSE(t.exists("OLD.DAT"));  // the existing name was used
  h = dos::create_new("D:\\FRESH.DAT");
  ASSERT_GE(h, 5);
  dos::close(h);
}

TEST_F(Files, AccessModesAreEnforced) {
  t.file("f.dat", "abc");
  int r = dos::open("D:\\F.DAT", dos::kOpenRead | dos::kDenyNone);
  ASSERT_GE(r, 5);
  EXPECT_EQ(dos::write(r, "x", 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  int w = dos::open("D:\\F.DAT", dos::kOpenWrite);
  ASSERT_GE(w, 5);
  char c;
  EXPECT_EQ(dos::read(w, &c, 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  // Access modes are 0 to 2, so 3 is refused as an invalid access even though the file exists.
  EXPECT_EQ(dos::open("D:\\F.DAT", 3), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidAccess);
  EXPECT_EQ(dos::open("D:\\", dos::kOpenRead), -1);
  dos::close(r);
  dos::close(w);
}

TEST_F(Files, HandlesStartAtFiveAndAreReused) {
  t.file("f.dat");
  int a = dos::open("D:\\F.DAT", dos::kOpenRead);
  int b = dos::open("D:\\F.DAT", dos::kOpenRead);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  dos::close(a);
  // The lowest free handle is given out again, so 5 comes back while 6 is still open.
  EXPECT_EQ(dos::open("D:\\F.DAT", dos::kOpenRead), 5);
  EXPECT_EQ(dos::read(4, &a, 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidHandle);
}

TEST_F(Files, TooManyOpenFiles) {
  t.file("f.dat");
  int n = 0;
  while (dos::open("D:\\F.DAT", dos::kOpenRead) >= 0) n++;
  EXPECT_EQ(dos::last_error(), dos::kErrTooManyOpenFiles);
  EXPECT_EQ(n, 250);
}

TEST_F(Files, DeleteAndRename) {
  t.file("dir/a.idx", "A");
  t.file("dir/b.bak", "B");
  // Unlike dos::replace(), rename() refuses an existing target, which has to be deleted first.
  EXPECT_EQ(dos::rename("D:\\DIR\\A.IDX", "D:\\DIR\\B.BAK"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  EXPECT_EQ(dos::unlink("D:\\DIR\\B.BAK"), 0);
  EXPECT_EQ(dos::rename("D:\\DIR\\A.IDX", "D:\\DIR\\B.BAK"), 0);
  // With b.bak gone no existing name matches, so the new one is made in upper case as typed.
  EXPECT_EQ(t.contents("dir/B.BAK"), "A");
  EXPECT_FALSE(t.exists("dir/a.idx"));
  EXPECT_EQ(dos::rename("D:\\DIR\\A.IDX", "D:\\DIR\\C.IDX"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  EXPECT_EQ(dos::unlink("D:\\DIR\\A.IDX"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  EXPECT_EQ(dos::unlink("D:\\DIR"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
}

TEST_F(Files, DateStampIsPackedLocalTime) {
  t.file("f.dat");
  t.touch("f.dat", 1995, 7, 14, 13, 45, 31);
  int h = dos::open("D:\\F.DAT", dos::kOpenRead);
  uint16_t date, time;
  ASSERT_EQ(dos::get_ftime(h, &date, &time), 0);
  // The year is counted from 1980, so 1995 is stored as 15, above four bits of month and five of
  // day.
  EXPECT_EQ(date, (15 << 9) | (7 << 5) | 14);
  // Seconds are stored in units of two, so 31 becomes 15 and the odd second is lost.
  EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
  dos::close(h);
  t.touch("f.dat", 1975, 3, 3, 3, 3, 3);
  h = dos::open("D:\\F.DAT", dos::kOpenRead);
  ASSERT_EQ(dos::get_ftime(h, &date, &time), 0);
  // 1975 is before the first year the format can hold, so the stamp becomes midnight on 1 January
  // 1980.
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  dos::close(h);
}

TEST(Dos, VersionAndEnvironment) {
  EXPECT_EQ(dos::version_major(), 5);
  EXPECT_EQ(dos::version_minor(), 0);
  setenv("KV_TEST_VAR", "C:\\KV\\", 1);
  EXPECT_STREQ(dos::get_env("KV_TEST_VAR"), "C:\\KV\\");
  unsetenv("KV_TEST_VAR");
  EXPECT_EQ(dos::get_env("KV_TEST_VAR"), nullptr);
}

// The file's 200 bytes cover the regions locked below, so a refused read is due to a lock and not
// to the end of the file.
class Locks : public ::testing::Test {
 protected:
  Tree t;
  void SetUp() override { t.file("store.ctl", std::string(200, 'x')); }
};

TEST_F(Locks, TwoHandlesOfOneProcessConflict) {
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int b = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  // The arguments are the handle, offset and length, then 0 to lock or 1 to unlock. This holds
  // bytes 0 to 111, so the request for 100 to 119 overlaps it.
  ASSERT_EQ(dos::lock(a, 0, 112, 0), 0);
  EXPECT_EQ(dos::lock(b, 100, 20, 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::extended_error().action, 2);
  EXPECT_EQ(dos::lock(b, 112, 6, 0), 0);  // next to it: no overlap
  // The holder reads and writes its region; the other handle may not.
  char buf[4];
  EXPECT_EQ(dos::read(a, buf, 4), 4);
  EXPECT_EQ(dos::read(b, buf, 4), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::write(b, "y", 1), -1);
  ASSERT_EQ(dos::lock(a, 0, 112, 1), 0);
  EXPECT_EQ(dos::read(b, buf, 4), 4);
  // b still holds 112 to 117, which touches this region without overlapping it.
  EXPECT_EQ(dos::lock(b, 0, 112, 0), 0);
  dos::close(a);
  dos::close(b);
}

TEST_F(Locks, ClosingOneHandleKeepsTheOthersLock) {
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int b = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int c = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  ASSERT_EQ(dos::lock(a, 0, 6, 0), 0);
  // Classic POSIX record locks are all dropped when a process closes any descriptor of the file;
  // here closing b must leave a's lock in force.
  dos::close(b);
  EXPECT_EQ(dos::lock(c, 0, 6, 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  dos::close(a);
  EXPECT_EQ(dos::lock(c, 0, 6, 0), 0);
  dos::close(c);
}

TEST_F(Locks, UnlockNeedsTheExactRegionAndLockNoOverlapOfOwn) {
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite);
  ASSERT_EQ(dos::lock(a, 10, 10, 0), 0);
  // Bytes 15 to 24 overlap 10 to 19, and a handle's own lock counts as a conflict too.
  EXPECT_EQ(dos::lock(a, 15, 10, 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  // Only the region exactly as it was locked can be released, so a part of it is refused and the
  // whole stays locked.
  EXPECT_EQ(dos::lock(a, 10, 5, 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::lock(a, 10, 10, 1), 0);
  EXPECT_EQ(dos::lock(a, 10, 10, 1), -1);
  EXPECT_EQ(dos::lock(a, 0, 1, 2), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidFunction);
  dos::close(a);
}

TEST_F(Locks, LockHeldByAnotherProcessIsRefusedWithRetryAdvice) {
  // The child reports on go that it has the lock, and the parent tells it on done to exit. The
  // unqualified read and write calls are the system's, on these pipes.
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // fork() copied the parent's file service state, so the child resets it before opening a
    // handle of its own.
    dos::reset_for_tests();
    int h = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
    char c = dos::lock(h, 0, 112, 0) == 0 ? 'L' : 'F';
    if (write(go[1], &c, 1) != 1) _exit(2);
    if (read(done[0], &c, 1) != 1) _exit(2);
    // _exit() skips the destructors and exit handlers of the test process that the child is a copy
    // of.
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried its lock, so the attempt below cannot come too early.
  ASSERT_EQ(read(go[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  int h = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  EXPECT_EQ(dos::lock(h, 50, 10, 0), -1);
  dos::ExtError e = dos::extended_error();
  EXPECT_EQ(e.code, dos::kErrLockViolation);
  EXPECT_EQ(e.action, 2);
  // Once this process locks the file, reads of the other's region are
  // refused as DOS refuses them.
  ASSERT_EQ(dos::lock(h, 150, 10, 0), 0);
  char buf[8];
  // The handle is at position 0, inside the child's 0 to 111; from 120 the same read touches no
  // locked byte and succeeds.
  EXPECT_EQ(dos::read(h, buf, 8), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::seek(h, 120, dos::kSeekSet), 120);
  EXPECT_EQ(dos::read(h, buf, 8), 8);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status;
  // Waiting for the child's exit comes before the last lock, since its region is released only
  // when the process ends.
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dos::lock(h, 50, 10, 0), 0);
  dos::close(h);
}

}  // namespace
