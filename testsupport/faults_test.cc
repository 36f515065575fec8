// Fault injection: chosen calls of the services fail as the host would
// fail them.
#include "testsupport/faults.h"

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/dos/file_cache.h"
#include "testsupport/scratch_dir.h"

namespace {

using dos::faults::Op;
using test_support::ScratchDir;

class Faults : public ::testing::Test {
 protected:
  ScratchDir t = ScratchDir::dos_drive('D');
  void SetUp() override { dos::faults::clear(); }
  void TearDown() override { dos::faults::clear(); }
};

TEST_F(Faults, ReadFailsTimesThenWorks) {
  t.file("a.dat", "abcdef");
  int h = dos::open("D:\\A.DAT", dos::kOpenReadWrite);
  dos::faults::fail(Op::Read, 2, dos::kErrReadFault);
  char buf[3];
  EXPECT_EQ(dos::read(h, buf, 3), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrReadFault);
  EXPECT_EQ(dos::read(h, buf, 3), -1);
  EXPECT_EQ(dos::read(h, buf, 3), 3);  // a failed read moved nothing
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(dos::faults::calls(Op::Read), 3);
  dos::close(h);
}

TEST_F(Faults, SkipAndMatchChooseTheCalls) {
  t.file("a.ctl", "aaaa");
  t.file("a.idx", "iiii");
  int c = dos::open("D:\\A.CTL", dos::kOpenRead);
  int i = dos::open("D:\\A.IDX", dos::kOpenRead);
  dos::faults::fail(Op::Read, 1, dos::kErrLockViolation, "a.idx", 1);
  char b;
  EXPECT_EQ(dos::read(i, &b, 1), 1);  // skipped
  EXPECT_EQ(dos::read(c, &b, 1), 1);  // another file
  EXPECT_EQ(dos::read(i, &b, 1), -1);
  EXPECT_EQ(dos::extended_error().action, 2);
  EXPECT_EQ(dos::read(i, &b, 1), 1);  // used up
  EXPECT_EQ(dos::faults::calls(Op::Read), 4);
  dos::close(c);
  dos::close(i);
}

// Writes inside a shared mapping are still the host's write calls: the
// double counts them and a refused one leaves the mapped bytes alone.
TEST_F(Faults, WritesIntoAMappingAreCountedAndRefused) {
  t.file("m.idx", "0123456789");
  int h = dos::open("D:\\M.IDX", dos::kOpenReadWrite);
  int32_t length = 0;
  const uint8_t* view = dos::map(h, true, &length);
  if (view == nullptr) GTEST_SKIP() << "no writable mappings on this file system";
  ASSERT_EQ(length, 10);
  dos::faults::write_nothing(1, "m.idx");
  dos::faults::fail(Op::Write, 1, dos::kErrWriteFault, "m.idx", 1);
  for (int32_t expected : {0, -1, 2}) {
    dos::seek(h, 4, dos::kSeekSet);
    EXPECT_EQ(dos::write(h, "ZZ", 2), expected);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 10), "0123ZZ6789");
  EXPECT_EQ(t.contents("m.idx"), "0123ZZ6789");
  EXPECT_EQ(dos::faults::calls(Op::Write), 3);
  // Without mappings on offer, every transfer is a host call again.
  dos::faults::offer_mapping(false);
  int g = dos::open("D:\\M.IDX", dos::kOpenReadWrite);
  EXPECT_EQ(dos::map(g, true, &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(dos::map(h, true, &length), view);  // a file opened before keeps its own
  dos::close(g);
  dos::close(h);
}

TEST_F(Faults, StillNamedCheckFailsAndIsCounted) {
  t.file("s.idx", "i");
  int h = dos::open("D:\\S.IDX", dos::kOpenRead);
  dos::faults::fail(Op::SameFile, 1, dos::kErrGeneralFailure, "s.idx");
  EXPECT_EQ(dos::still_named(h, nullptr), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrGeneralFailure);
  EXPECT_EQ(dos::still_named(h, nullptr), 1);
  EXPECT_EQ(dos::faults::calls(Op::SameFile), 2);
  // A name that leads nowhere is answered without the check.
  ASSERT_EQ(dos::unlink("D:\\S.IDX"), 0);
  EXPECT_EQ(dos::still_named(h, nullptr), 0);
  EXPECT_EQ(dos::faults::calls(Op::SameFile), 2);
  EXPECT_EQ(dos::faults::calls(Op::Open), 1);  // the handle's own open only
  dos::close(h);
}

TEST_F(Faults, WriteNothingIsAFullDisk) {
  int h = dos::create("D:\\FULL.DAT");
  dos::faults::write_nothing(1, nullptr, 1);
  EXPECT_EQ(dos::write(h, "ab", 2), 2);
  EXPECT_EQ(dos::write(h, "cd", 2), 0);
  EXPECT_EQ(dos::last_error(), dos::kErrDiskFull);
  EXPECT_EQ(dos::write(h, "ef", 2), 2);
  dos::close(h);
  EXPECT_EQ(t.contents("FULL.DAT"), "abef");
}

TEST_F(Faults, CreateFailsWithTheChosenError) {
  dos::faults::fail(Op::Create, 3, dos::kErrAccessDenied);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(dos::create("D:\\NEW.DAT"), -1);
    EXPECT_EQ(dos::last_error(), dos::kErrAccessDenied);
  }
  EXPECT_FALSE(t.exists("NEW.DAT"));
  int h = dos::create_new("D:\\NEW.DAT");
  EXPECT_GE(h, 5);
  EXPECT_EQ(dos::faults::calls(Op::Create), 4);
  dos::close(h);
}

TEST_F(Faults, RulesAddUpAndEveryOpCanFail) {
  t.file("a.dat", "abc");
  t.dir("d");
  int h = dos::open("D:\\A.DAT", dos::kOpenReadWrite);
  dos::faults::fail(Op::Write, 1, dos::kErrWriteFault);
  dos::faults::fail(Op::Write, 1, dos::kErrGeneralFailure);
  EXPECT_EQ(dos::write(h, "x", 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrWriteFault);
  EXPECT_EQ(dos::write(h, "x", 1), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrGeneralFailure);
  EXPECT_EQ(dos::write(h, "x", 1), 1);

  dos::faults::fail(Op::Seek, 1, dos::kErrInvalidHandle);
  EXPECT_EQ(dos::seek(h, 0, dos::kSeekSet), -1);
  EXPECT_EQ(dos::seek(h, 0, dos::kSeekSet), 0);
  dos::faults::fail(Op::Lock, 1, dos::kErrLockViolation);
  EXPECT_EQ(dos::lock(h, 0, 6, 0), -1);
  EXPECT_EQ(dos::extended_error().action, 2);
  EXPECT_EQ(dos::lock(h, 0, 6, 0), 0);
  dos::faults::fail(Op::Open, 1, dos::kErrSharingViolation);
  EXPECT_EQ(dos::open("D:\\A.DAT", dos::kOpenRead), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrSharingViolation);
  dos::faults::fail(Op::Unlink, 1, dos::kErrAccessDenied);
  EXPECT_EQ(dos::unlink("D:\\A.DAT"), -1);
  dos::faults::fail(Op::Rename, 1, dos::kErrAccessDenied);
  EXPECT_EQ(dos::rename("D:\\A.DAT", "D:\\B.DAT"), -1);
  dos::faults::fail(Op::FindFirst, 1, dos::kErrPathNotFound);
  EXPECT_EQ(dos::find_first("D:\\*.*", 0), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrPathNotFound);
  EXPECT_EQ(dos::find_first("D:\\*.*", 0), 0);
  dos::faults::fail(Op::Close, 1, dos::kErrInvalidHandle);
  EXPECT_EQ(dos::close(h), -1);
  EXPECT_EQ(dos::close(h), -1);  // the handle is gone all the same
  EXPECT_TRUE(t.exists("a.dat"));
  EXPECT_EQ(dos::faults::calls(Op::Close), 1);
  dos::faults::clear();
  EXPECT_EQ(dos::faults::calls(Op::Write), 0);
}

// A commit reaches the host only for what this process changed since the
// last one: a file created or written, a directory whose names changed.
TEST_F(Faults, CommitsReachTheHostOnlyForWhatChanged) {
  t.file("kept.dat", "old");
  t.dir("SUB");
  const int h = dos::create("D:\\NEW.DAT");
  ASSERT_GE(h, 5);
  const int kept = dos::open("D:\\KEPT.DAT", dos::kOpenReadWrite);
  ASSERT_GE(kept, 5);
  EXPECT_EQ(dos::commit(kept), 0);
  EXPECT_EQ(dos::faults::calls(Op::Sync), 0);
  EXPECT_EQ(dos::commit(h), 0);  // created, nothing written yet
  EXPECT_EQ(dos::faults::calls(Op::Sync), 1);
  EXPECT_EQ(dos::commit(h), 0);
  EXPECT_EQ(dos::faults::calls(Op::Sync), 1);
  EXPECT_EQ(dos::write(kept, "new", 3), 3);
  EXPECT_EQ(dos::commit(kept), 0);
  EXPECT_EQ(dos::faults::calls(Op::Sync), 2);

  EXPECT_EQ(dos::commit_dir("D:\\SUB"), 0);
  EXPECT_EQ(dos::faults::calls(Op::SyncDir), 0);
  EXPECT_EQ(dos::commit_dir("D:\\"), 0);  // NEW.DAT was made there
  EXPECT_EQ(dos::commit_dir("D:\\"), 0);
  EXPECT_EQ(dos::faults::calls(Op::SyncDir), 1);
  ASSERT_EQ(dos::rename("D:\\NEW.DAT", "D:\\SUB\\MOVED.DAT"), 0);
  EXPECT_EQ(dos::commit_dir("D:\\SUB"), 0);
  EXPECT_EQ(dos::commit_dir("D:\\"), 0);
  EXPECT_EQ(dos::faults::calls(Op::SyncDir), 3);
  dos::close(h);
  dos::close(kept);
}

// A refused sync is a failed commit, and every later commit of that file
// or directory fails too, with the same error, until the process ends: the
// host reports a lost write once, and a second sync would succeed over it.
// A new file made afterwards is not the failed one; other files commit.
TEST_F(Faults, AFailedSyncFailsEveryLaterCommitOfThatFile) {
  t.file("other.dat", "");
  const int h = dos::create("D:\\NEW.DAT");
  ASSERT_GE(h, 5);
  EXPECT_EQ(dos::write(h, "data", 4), 4);
  dos::faults::fail(Op::Sync, 1, dos::kErrWriteFault, "NEW.DAT");
  EXPECT_EQ(dos::commit(h), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrWriteFault);
  EXPECT_EQ(dos::commit(h), -1);
  EXPECT_EQ(dos::last_error(), dos::kErrWriteFault);
  const int other = dos::open("D:\\OTHER.DAT", dos::kOpenReadWrite);
  ASSERT_GE(other, 5);
  EXPECT_EQ(dos::write(other, "x", 1), 1);
  const int both[] = {other, h};
  EXPECT_EQ(dos::commit_all(both, 2), -1);
  EXPECT_EQ(dos::commit(other), 0);  // committed by commit_all all the same
  EXPECT_EQ(dos::faults::calls(Op::Sync), 2);
  dos::close(h);
  const int again = dos::open("D:\\NEW.DAT", dos::kOpenReadWrite);
  ASSERT_GE(again, 5);
  EXPECT_EQ(dos::commit(again), -1);
  dos::close(again);
  ASSERT_EQ(dos::unlink("D:\\NEW.DAT"), 0);
  const int fresh = dos::create("D:\\NEW.DAT");
  ASSERT_GE(fresh, 5);
  EXPECT_EQ(dos::commit(fresh), 0);
  dos::close(fresh);
  dos::close(other);

  dos::faults::fail(Op::SyncDir, 1, dos::kErrWriteFault);
  EXPECT_EQ(dos::commit_dir("D:\\"), -1);
  EXPECT_EQ(dos::commit_dir("D:\\"), -1);
  EXPECT_EQ(dos::faults::calls(Op::SyncDir), 1);
  EXPECT_EQ(dos::commit_dir("D:\\NOWHERE"), -1);
}

}  // namespace
