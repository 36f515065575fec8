// File services: handles, reads and writes, dates, locks.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/file_cache.h"
#include "platform/dos/host.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::ScratchDir;

class Files : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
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
  EXPECT_EQ(dos::seek(h, -5, dos::kSeekEnd), 6);
  EXPECT_EQ(dos::seek(h, -1, dos::kSeekCur), 5);
  EXPECT_EQ(dos::write(h, "_", 1), 1);
  EXPECT_EQ(dos::seek(h, 20, dos::kSeekSet), 20);
  EXPECT_EQ(dos::length(h), 11);  // the position is not the length
  EXPECT_EQ(dos::write(h, "!", 1), 1);
  EXPECT_EQ(dos::length(h), 21);
  EXPECT_EQ(dos::close(h), 0);
  EXPECT_EQ(t.contents("NEW.DAT"), std::string("hello_world\0\0\0\0\0\0\0\0\0!", 21));
  EXPECT_EQ(dos::close(h), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidHandle);
}

TEST_F(Files, CreateTruncatesAndCreateNewRefusesAnExistingFile) {
  t.file("old.dat", "0123456789");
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
  EXPECT_EQ(dos::open("D:\\F.DAT", dos::kOpenRead), 5);
  for (int bad : {4, 0, -1, INT_MIN, 7, 300, INT_MAX}) {
    EXPECT_EQ(dos::read(bad, &a, 1), -1);
    EXPECT_EQ(dos::last_error(), dos::kErrInvalidHandle);
  }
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
  EXPECT_EQ(dos::rename("D:\\DIR\\A.IDX", "D:\\DIR\\B.BAK"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  EXPECT_EQ(dos::unlink("D:\\DIR\\B.BAK"), 0);
  EXPECT_EQ(dos::rename("D:\\DIR\\A.IDX", "D:\\DIR\\B.BAK"), 0);
  EXPECT_EQ(t.contents("dir/B.BAK"), "A");
  EXPECT_FALSE(t.exists("dir/a.idx"));
  EXPECT_EQ(dos::rename("D:\\DIR\\A.IDX", "D:\\DIR\\C.IDX"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  EXPECT_EQ(dos::unlink("D:\\DIR\\A.IDX"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
  EXPECT_EQ(dos::unlink("D:\\DIR"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
}

// A handle names the file it was opened on, whatever later happens to the
// name: a program sharing a file asks whether the name still leads there.
TEST_F(Files, StillNamedTellsWhetherTheOpeningNameLeadsToTheHandlesFile) {
  t.file("db/store.idx", "old index");
  int h = dos::open("D:\\DB\\STORE.IDX", dos::kOpenReadWrite | dos::kDenyNone);
  ASSERT_GE(h, 5);
  int32_t length = -1;
  EXPECT_EQ(dos::still_named(h, &length), 1);
  EXPECT_EQ(length, 9);
  EXPECT_EQ(dos::still_named(h, nullptr), 1);
  // A second name changes nothing.
  ASSERT_EQ(dos::link("D:\\DB\\STORE.IDX", "D:\\DB\\STORE.BAK"), 0);
  EXPECT_EQ(dos::still_named(h, &length), 1);

  // Another program puts a new file in under the name: the handle stays on
  // the old one, which its name no longer leads to; the length is left.
  t.file("db/store.ndx", "new index, longer");
  ASSERT_EQ(dos::replace("D:\\DB\\STORE.NDX", "D:\\DB\\STORE.IDX"), 0);
  length = -1;
  EXPECT_EQ(dos::still_named(h, &length), 0);
  EXPECT_EQ(length, -1);
  int fresh = dos::open("D:\\DB\\STORE.IDX", dos::kOpenRead);
  ASSERT_GE(fresh, 5);
  EXPECT_EQ(dos::still_named(fresh, &length), 1);
  EXPECT_EQ(length, 17);
  char buf[9] = {};
  EXPECT_EQ(dos::read(h, buf, 9), 9);  // the old handle still reads the old file
  EXPECT_EQ(std::string(buf, 9), "old index");

  // A file renamed away leaves its handle named by nothing.
  ASSERT_EQ(dos::rename("D:\\DB\\STORE.IDX", "D:\\DB\\STORE.OLD"), 0);
  EXPECT_EQ(dos::still_named(fresh, &length), 0);
  dos::close(fresh);
  dos::close(h);
}

TEST_F(Files, StillNamedRefusesABadHandle) {
  t.file("f.dat", "x");
  int h = dos::open("D:\\F.DAT", dos::kOpenRead);
  ASSERT_GE(h, 5);
  ASSERT_EQ(dos::close(h), 0);
  for (int bad : {h, 0, 4, -1, 300}) {
    EXPECT_EQ(dos::still_named(bad, nullptr), -1) << bad;
    EXPECT_EQ(dos::last_error(), dos::kErrInvalidHandle);
  }
}

TEST_F(Files, DateStampIsPackedLocalTimeWithinWhatTheWordsHold) {
  struct Case {
    int year, month, day, hour, min, sec;
    uint16_t date, time;
  } cases[] = {
      {1995, 7, 14, 13, 45, 31, (15 << 9) | (7 << 5) | 14, (13 << 11) | (45 << 5) | 15},
      {1980, 1, 1, 0, 0, 1, (1 << 5) | 1, 0},
      {1975, 3, 3, 3, 3, 3, (1 << 5) | 1, 0},
      {2107, 12, 31, 23, 59, 59, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {2150, 6, 1, 12, 0, 0, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  t.file("f.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    t.touch("f.dat", c.year, c.month, c.day, c.hour, c.min, c.sec);
    int h = dos::open("D:\\F.DAT", dos::kOpenRead);
    uint16_t date = 0, time = 0;
    ASSERT_EQ(dos::get_ftime(h, &date, &time), 0);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
    dos::close(h);
  }
}

TEST_F(Files, WriteOfNothingSetsTheLengthToThePosition) {
  t.file("f.dat", "0123456789");
  int h = dos::open("D:\\F.DAT", dos::kOpenReadWrite);
  dos::seek(h, 4, dos::kSeekSet);
  EXPECT_EQ(dos::write(h, "", 0), 0);
  EXPECT_EQ(dos::length(h), 4);
  dos::seek(h, 8, dos::kSeekSet);
  EXPECT_EQ(dos::write(h, "", 0), 0);
  EXPECT_EQ(dos::length(h), 8);
  char c;
  EXPECT_EQ(dos::read(h, &c, 0), 0);
  dos::close(h);
  EXPECT_EQ(t.contents("f.dat"), std::string("0123\0\0\0\0", 8));
}

// A handle that reads its file through a mapping reads no page past the
// end another handle set: the mapping goes before the file is cut.
TEST_F(Files, CuttingAFileThroughOneHandleUnmapsTheOthers) {
  t.file("m.dat", std::string(3 * 4096, 'm'));
  int reader = dos::open("D:\\M.DAT", dos::kOpenRead);
  int cutter = dos::open("D:\\M.DAT", dos::kOpenReadWrite);
  int32_t length = 0;
  ASSERT_NE(dos::map(reader, false, &length), nullptr);
  ASSERT_EQ(length, 3 * 4096);
  dos::seek(cutter, 100, dos::kSeekSet);
  EXPECT_EQ(dos::write(cutter, "", 0), 0);
  char buf[8];
  dos::seek(reader, 2 * 4096, dos::kSeekSet);
  EXPECT_EQ(dos::read(reader, buf, 8), 0);
  dos::seek(reader, 96, dos::kSeekSet);
  EXPECT_EQ(dos::read(reader, buf, 8), 4);
  EXPECT_NE(dos::map(reader, false, &length), nullptr);
  EXPECT_EQ(length, 100);
  dos::close(cutter);
  dos::close(reader);
}

TEST_F(Files, WriteCountCountsEveryHandlesWritesToItsFileOnly) {
  t.file("a.dat", "0123456789");
  t.file("b.dat", "0123456789");
  int a1 = dos::open("D:\\A.DAT", dos::kOpenReadWrite);
  int a2 = dos::open("D:\\a.dat", dos::kOpenReadWrite);
  int b = dos::open("D:\\B.DAT", dos::kOpenReadWrite);
  int64_t start = dos::write_count(a1);
  const uint64_t all = dos::writes_made();
  ASSERT_GE(start, 0);
  EXPECT_EQ(dos::write_count(a2), start);
  char buf[4];
  EXPECT_EQ(dos::read(a1, buf, 4), 4);  // reads do not count
  EXPECT_EQ(dos::write_count(a1), start);
  EXPECT_EQ(dos::write(a2, "x", 1), 1);
  EXPECT_EQ(dos::write_count(a1), start + 1);
  EXPECT_EQ(dos::write(a1, "", 0), 0);  // truncation
  EXPECT_EQ(dos::write_count(a2), start + 2);
  int64_t other = dos::write_count(b);
  EXPECT_EQ(dos::write(b, "y", 1), 1);
  EXPECT_EQ(dos::write_count(b), other + 1);
  EXPECT_EQ(dos::write_count(a1), start + 2);
  EXPECT_EQ(dos::writes_made(), all + 3);  // every file's, reads not
  dos::close(a1);
  dos::close(a2);
  dos::close(b);
  EXPECT_EQ(dos::write_count(a1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidHandle);
}

TEST_F(Files, SeekBeforeTheStartReadsNegativeAndReadsNothing) {
  t.file("f.dat", "abc");
  int h = dos::open("D:\\F.DAT", dos::kOpenRead);
  EXPECT_EQ(dos::seek(h, -10, dos::kSeekSet), -10);
  char buf[4];
  EXPECT_EQ(dos::read(h, buf, 4), 0);
  EXPECT_EQ(dos::seek(h, 0, 7), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidFunction);
  EXPECT_EQ(dos::length(h), 3);
  dos::close(h);
}

TEST_F(Files, ReadOnlyFilesAreNotDeletedOrTruncated) {
  t.file("ro.dat", "keep");
  chmod((t / "ro.dat").c_str(), 0444);
  EXPECT_EQ(dos::unlink("D:\\RO.DAT"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  EXPECT_EQ(dos::create("D:\\RO.DAT"), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  EXPECT_EQ(dos::open("D:\\RO.DAT", dos::kOpenReadWrite), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  EXPECT_EQ(t.contents("ro.dat"), "keep");
}

// A FIFO (with nobody at its other end), a socket or a device in place of a
// file is a file that is not there: the services neither wait on it nor
// read it, and a directory stays what it was.
TEST_F(Files, FifosSocketsAndDevicesAreNotFound) {
  ASSERT_EQ(::mkfifo((t / "LIST.BBS").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (t / "KV.CNF").c_str()), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string sock_path = t / "SOCK.CTL";
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  setenv("DOSDRIVE_E", "/dev", 1);
  t.dir("AREA");
  for (const char* path : {"D:\\LIST.BBS", "D:\\KV.CNF", "D:\\SOCK.CTL", "E:\\ZERO", "E:\\NULL"}) {
    SCOPED_TRACE(path);
    for (uint8_t mode : {dos::kOpenRead, dos::kOpenWrite, dos::kOpenReadWrite}) {
      EXPECT_EQ(dos::open(path, mode | dos::kDenyNone), -1);
      EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
    }
    EXPECT_EQ(dos::create(path), -1);
    EXPECT_EQ(dos::last_error(), dos::kErrFileNotFound);
    EXPECT_EQ(dos::create_new(path), -1);
    EXPECT_EQ(dos::last_error(), dos::kErrFileExists);
  }
  EXPECT_EQ(dos::open("D:\\AREA", dos::kOpenRead), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  // The host refuses them too when they appear between the look and the
  // open, and opens the FIFO without waiting for a writer.
  dos::host::Host& host = dos::host::posix();
  std::unique_ptr<dos::host::File> file;
  for (const std::string& p : {t / "LIST.BBS", t / "KV.CNF", sock_path}) {
    SCOPED_TRACE(p);
    for (int access : {0, 1, 2}) EXPECT_EQ(host.open(p, access, &file), -dos::kErrFileNotFound);
    EXPECT_EQ(host.create(p, false, false, &file), -dos::kErrFileNotFound);
  }
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(host.open(t / "AREA", 0, &file), 0);
  EXPECT_EQ(file->close(), 0);
  ::close(sock);
  unsetenv("DOSDRIVE_E");
}

TEST(Dos, VersionAndEnvironment) {
  EXPECT_EQ(dos::version_major(), 5);
  EXPECT_EQ(dos::version_minor(), 0);
  setenv("KV_TEST_VAR", "C:\\KV\\", 1);
  EXPECT_STREQ(dos::get_env("KV_TEST_VAR"), "C:\\KV\\");
  unsetenv("KV_TEST_VAR");
  EXPECT_EQ(dos::get_env("KV_TEST_VAR"), nullptr);
}

class Locks : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
  void SetUp() override { t.file("store.ctl", std::string(200, 'x')); }
};

TEST_F(Locks, TwoHandlesOfOneProcessConflict) {
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int b = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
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
  EXPECT_EQ(dos::lock(b, 0, 112, 0), 0);
  dos::close(a);
  dos::close(b);
}

TEST_F(Locks, ClosingOneHandleKeepsTheOthersLock) {
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int b = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int c = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  ASSERT_EQ(dos::lock(a, 0, 6, 0), 0);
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
  EXPECT_EQ(dos::lock(a, 15, 10, 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::lock(a, 10, 5, 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::lock(a, 10, 10, 1), 0);
  EXPECT_EQ(dos::lock(a, 10, 10, 1), -1);
  EXPECT_EQ(dos::lock(a, 0, 1, 2), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidFunction);
  dos::close(a);
}

// Another process holding an exclusive lock on bytes 0..111 of
// D:\STORE.CTL until release().
class ForeignLock {
 public:
  ForeignLock() {
    if (pipe(go_) != 0 || pipe(done_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dos::reset_for_tests();
      int h = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
      char c = dos::lock(h, 0, 112, 0) == 0 ? 'L' : 'F';
      if (write(go_[1], &c, 1) != 1) _exit(2);
      if (read(done_[0], &c, 1) != 1) _exit(2);
      _exit(0);
    }
    char c = 0;
    held_ = pid_ > 0 && read(go_[0], &c, 1) == 1 && c == 'L';
  }
  ~ForeignLock() {
    if (pid_ > 0) release();
  }
  bool held() const { return held_; }
  // Lets the other process go and checks that it ended well.
  void release() {
    EXPECT_EQ(write(done_[1], "x", 1), 1);
    int status = -1;
    waitpid(pid_, &status, 0);
    EXPECT_EQ(status, 0);
    pid_ = -1;
  }

 private:
  int go_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST_F(Locks, LockHeldByAnotherProcessIsRefusedWithRetryAdvice) {
  ForeignLock holder;
  ASSERT_TRUE(holder.held());
  int h = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  EXPECT_EQ(dos::lock(h, 50, 10, 0), -1);
  dos::ExtError e = dos::extended_error();
  EXPECT_EQ(e.code, dos::kErrLockViolation);
  EXPECT_EQ(e.action, 2);
  // Once this process locks the file, reads of the other's region are
  // refused as DOS refuses them.
  ASSERT_EQ(dos::lock(h, 150, 10, 0), 0);
  char buf[8];
  EXPECT_EQ(dos::read(h, buf, 8), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::seek(h, 120, dos::kSeekSet), 120);
  EXPECT_EQ(dos::read(h, buf, 8), 8);
  // Its own region it reads and writes; a transfer that reaches from it
  // into the other's region is refused.
  EXPECT_EQ(dos::seek(h, 150, dos::kSeekSet), 150);
  EXPECT_EQ(dos::read(h, buf, 8), 8);
  EXPECT_EQ(dos::seek(h, 152, dos::kSeekSet), 152);
  EXPECT_EQ(dos::write(h, "own", 3), 3);
  EXPECT_EQ(dos::seek(h, 155, dos::kSeekSet), 155);
  EXPECT_EQ(dos::read(h, buf, 8), 8);  // on past its end, where nobody holds a lock
  EXPECT_EQ(dos::seek(h, 108, dos::kSeekSet), 108);
  EXPECT_EQ(dos::read(h, buf, 8), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  // A handle of a file this process never locked reads on, unless strict.
  int other = dos::open("D:\\STORE.CTL", dos::kOpenRead | dos::kDenyNone);
  t.file("other.ctl", "0123456789");
  int plain = dos::open("D:\\OTHER.CTL", dos::kOpenRead);
  EXPECT_EQ(dos::read(other, buf, 8), -1);  // the same file as h
  EXPECT_EQ(dos::read(plain, buf, 8), 8);
  dos::close(other);
  holder.release();
  EXPECT_EQ(dos::lock(h, 50, 10, 0), 0);
  dos::close(h);
}

// Every file reports one and the same identity, as a file made after
// another's deletion does when it gets the deleted file's inode; the reads
// and writes that ask the host for other handles' locks are counted.
class OneIdentityFile final : public dos::host::FileFilter {
 public:
  OneIdentityFile(std::unique_ptr<dos::host::File> inner, int* lock_tests)
      : FileFilter(std::move(inner)), lock_tests_(lock_tests) {}
  int stat(dos::host::Stat* st) override {
    int r = inner_->stat(st);
    st->dev = 1;
    st->ino = 4242;
    return r;
  }
  int test_lock(int64_t start, int64_t len, dos::host::LockKind kind) override {
    ++*lock_tests_;
    return inner_->test_lock(start, len, kind);
  }

 private:
  int* lock_tests_;
};

class OneIdentityHost final : public dos::host::HostFilter {
 public:
  using HostFilter::HostFilter;
  int open(const std::string& path, int access, std::unique_ptr<dos::host::File>* file) override {
    return wrap(inner_.open(path, access, file), file);
  }
  int create(const std::string& path, bool exclusive, bool read_only,
             std::unique_ptr<dos::host::File>* file) override {
    return wrap(inner_.create(path, exclusive, read_only, file), file);
  }
  int lock_tests = 0;

 private:
  int wrap(int r, std::unique_ptr<dos::host::File>* file) {
    if (r >= 0) *file = std::make_unique<OneIdentityFile>(std::move(*file), &lock_tests);
    return r;
  }
};

// A file counts as locked by this process while a handle of it is open;
// with its last handle its locks are gone, and a new file that reuses its
// identity is not tested for other handles' locks at every transfer.
TEST_F(Locks, ALockedFileIsForgottenWithItsLastHandle) {
  OneIdentityHost host(dos::host::posix());
  dos::host::install(&host);
  char buf[4];
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int b = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  ASSERT_EQ(dos::lock(a, 0, 10, 0), 0);
  dos::close(a);
  // b still stands for a file this process has locked.
  int c = dos::open("D:\\STORE.CTL", dos::kOpenRead | dos::kDenyNone);
  EXPECT_EQ(dos::read(c, buf, 4), 4);
  EXPECT_EQ(host.lock_tests, 1);
  dos::close(b);
  dos::close(c);
  ASSERT_EQ(dos::unlink("D:\\STORE.CTL"), 0);

  host.lock_tests = 0;
  int fresh = dos::create("D:\\FRESH.CTL");
  ASSERT_GE(fresh, 5);
  EXPECT_EQ(dos::write(fresh, "new!", 4), 4);
  EXPECT_EQ(dos::seek(fresh, 0, dos::kSeekSet), 0);
  EXPECT_EQ(dos::read(fresh, buf, 4), 4);
  EXPECT_EQ(host.lock_tests, 0);
  // Locked again, it is tested again.
  int other = dos::open("D:\\FRESH.CTL", dos::kOpenRead | dos::kDenyNone);
  ASSERT_EQ(dos::lock(fresh, 0, 2, 0), 0);
  EXPECT_EQ(dos::read(other, buf, 2), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(host.lock_tests, 1);
  dos::close(other);
  dos::close(fresh);
  dos::host::install(nullptr);
}

TEST_F(Locks, HeldElsewhereSeesOnlyOtherHandlesLocks) {
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int b = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  ASSERT_EQ(dos::lock(a, 0xFFFFFFFFu, 1, 0), 0);  // far past the end of the file
  EXPECT_EQ(dos::held_elsewhere(b, 0xFFFFFFFFu, 1), 1);
  EXPECT_EQ(dos::held_elsewhere(a, 0xFFFFFFFFu, 1), 0);  // its own
  EXPECT_EQ(dos::held_elsewhere(b, 0, 112), 0);
  EXPECT_EQ(dos::lock(b, 0, 112, 0), 0);  // asking took nothing
  ASSERT_EQ(dos::lock(a, 0xFFFFFFFFu, 1, 1), 0);
  EXPECT_EQ(dos::held_elsewhere(b, 0xFFFFFFFFu, 1), 0);
  dos::close(a);
  EXPECT_EQ(dos::held_elsewhere(a, 0, 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrInvalidHandle);
  dos::close(b);
}

TEST_F(Locks, AHeldGuardRegionStandsForTheWholeFile) {
  int a = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  int b = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  dos::set_guard_region(a, 0, 112);
  char buf[4];
  // Not holding its guard region, the handle is refused the other's region
  // as before.
  ASSERT_EQ(dos::lock(b, 0, 112, 0), 0);
  ASSERT_EQ(dos::lock(a, 150, 10, 0), 0);
  EXPECT_EQ(dos::seek(a, 0, dos::kSeekSet), 0);
  EXPECT_EQ(dos::read(a, buf, 4), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  EXPECT_EQ(dos::write(a, "g", 1), -1);
  ASSERT_EQ(dos::lock(a, 150, 10, 1), 0);
  ASSERT_EQ(dos::lock(b, 0, 112, 1), 0);
  // Holding it, the handle takes the file to be its own: every program
  // sharing the file locks nothing else of what is read and written.
  ASSERT_EQ(dos::lock(b, 120, 10, 0), 0);
  ASSERT_EQ(dos::lock(a, 0, 112, 0), 0);
  EXPECT_EQ(dos::seek(a, 120, dos::kSeekSet), 120);
  EXPECT_EQ(dos::read(a, buf, 4), 4);
  EXPECT_EQ(dos::write(a, "g", 1), 1);
  // A handle without a guard region still sees the other's lock.
  EXPECT_EQ(dos::seek(b, 0, dos::kSeekSet), 0);
  EXPECT_EQ(dos::read(b, buf, 4), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrLockViolation);
  dos::close(a);
  dos::close(b);
}

TEST_F(Locks, StrictModeTestsEveryReadAndWrite) {
  ForeignLock holder;
  ASSERT_TRUE(holder.held());
  int h = dos::open("D:\\STORE.CTL", dos::kOpenReadWrite | dos::kDenyNone);
  char buf[8];
  EXPECT_EQ(dos::read(h, buf, 8), 8);  // never locked here: not tested
  dos::set_strict_locking(true);
  EXPECT_EQ(dos::seek(h, 0, dos::kSeekSet), 0);
  EXPECT_EQ(dos::read(h, buf, 8), -1);
  EXPECT_EQ(dos::extended_error().action, 2);
  EXPECT_EQ(dos::write(h, "z", 1), -1);
  EXPECT_EQ(dos::seek(h, 112, dos::kSeekSet), 112);
  EXPECT_EQ(dos::read(h, buf, 8), 8);
  dos::set_strict_locking(false);
  holder.release();
  dos::close(h);
}

}  // namespace

namespace {

// Sizes beyond 2 GiB: sparse files, so nothing is really written.
TEST_F(Files, LargeFilesReportTheSizeA32BitFieldCanHold) {
  struct Case {
    const char* name;
    int64_t bytes;
    uint32_t expected;
  } cases[] = {
      {"BIG3.DAT", int64_t{3} << 30, 0xC0000000u},
      {"BIG4.DAT", int64_t{4} << 30, 0xFFFFFFFFu},
      {"BIG5.DAT", int64_t{5} << 30, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.file(c.name);
    if (truncate((t / c.name).c_str(), c.bytes) != 0) GTEST_SKIP() << "no sparse files here";
    int h = dos::open((std::string("D:\\") + c.name).c_str(), dos::kOpenRead | dos::kDenyNone);
    ASSERT_GE(h, 5);
    uint32_t size = 0;
    EXPECT_EQ(dos::size32(h, &size), 0);
    EXPECT_EQ(size, c.expected);
    dos::close(h);

    dos::FindRecord rec;
    dos::set_dta(&rec);
    ASSERT_EQ(dos::find_first((std::string("D:\\") + c.name).c_str(), 0), 0);
    EXPECT_EQ(rec.size, c.expected);
    dos::set_dta(nullptr);
  }
  EXPECT_EQ(dos::size32(999, nullptr), -1);
}

}  // namespace
