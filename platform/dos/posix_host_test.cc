// The real host's shared mappings: writes inside a writable mapping still
// come through write() and land in the file; a mapping for reading follows
// the file's growth and never reaches past its end.
#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <memory>
#include <string>

#include "platform/dos/host.h"
#include "testsupport/scratch_dir.h"

namespace {

using dos::host::File;
using test_support::ScratchDir;

// Whether files in dir may be mapped writable (not on a copy-on-write file
// system, where every write is a plain one).
bool fs_maps_writable(const std::string& dir) {
  struct statfs fs;
  return statfs(dir.c_str(), &fs) == 0 && dos::host::writable_mapping_safe(int64_t(fs.f_type));
}

class PosixMapping : public ::testing::Test {
 protected:
  ScratchDir t{"maptest"};

  std::unique_ptr<File> open(const std::string& name, int access) {
    std::unique_ptr<File> f;
    EXPECT_EQ(0, dos::host::posix().open(t / name, access, &f));
    return f;
  }

  static int64_t write_at(File* f, int64_t pos, const std::string& bytes) {
    f->seek(pos);
    return f->write(bytes.data(), bytes.size());
  }

  static std::string read_at(File* f, int64_t pos, size_t n) {
    std::string out(n, '\0');
    f->seek(pos);
    int64_t got = f->read(out.data(), n);
    out.resize(got < 0 ? 0 : size_t(got));
    return out;
  }
};

// No mapping where other machines may share the file; no writable one
// where overwriting can need space.
TEST(Mapping, RefusedOnSharedAndCopyOnWriteFileSystems) {
  struct Case {
    int64_t fs_type;
    bool map, map_writable;
  };
  const Case cases[] = {
      {0x9123683E, true, false},   // btrfs
      {0x2FC12FC1, true, false},   // ZFS
      {0xCA451A4E, true, false},   // bcachefs
      {0xFF534D42, false, false},  // cifs
      {0xFE534D42, false, false},  // smb2
      {0x517B, false, false},      // smbfs
      {0x6969, false, false},      // nfs
      {0x65735546, false, false},  // fuse
      {0xEF53, true, true},        // ext2/3/4
      {0x58465342, true, true},    // XFS
      {0x01021994, true, true},    // tmpfs
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.map, dos::host::mapping_safe(c.fs_type)) << std::hex << c.fs_type;
    EXPECT_EQ(c.map_writable, dos::host::writable_mapping_safe(c.fs_type)) << std::hex << c.fs_type;
  }
}

// The same writes through a mapped file and through one without a mapping
// leave the same bytes, inside the mapping and past its end.
TEST_F(PosixMapping, WritesThroughTheMappingEqualPlainWrites) {
  const std::string start(300, 'x');
  t.file("mapped", start);
  t.file("plain", start);
  auto mapped = open("mapped", 2);
  auto plain = open("plain", 2);
  int64_t length = 0;
  const uint8_t* view = mapped->map(true, &length);
  ASSERT_EQ(fs_maps_writable(t.path()), view != nullptr);
  ASSERT_EQ(view != nullptr ? 300 : 0, length);
  for (File* f : {mapped.get(), plain.get()}) {
    EXPECT_EQ(4, write_at(f, 0, "HEAD"));
    EXPECT_EQ(4, write_at(f, 296, "TAIL"));
    EXPECT_EQ(6, write_at(f, 298, "ACROSS"));  // part inside, part past the end
    EXPECT_EQ(3, write_at(f, 400, "FAR"));
    EXPECT_EQ(403, f->position());
  }
  if (view != nullptr) {
    EXPECT_EQ("HEAD", std::string(reinterpret_cast<const char*>(view), 4));
  }
  EXPECT_EQ(t.contents("plain"), t.contents("mapped"));
  EXPECT_EQ(403u, t.contents("mapped").size());
  EXPECT_EQ("HEAD", read_at(mapped.get(), 0, 4));
  EXPECT_EQ(0, mapped->close());
  EXPECT_EQ(t.contents("plain"), t.contents("mapped"));
}

TEST_F(PosixMapping, ReadMappingFollowsGrowthAndNeverPassesTheEnd) {
  t.file("data", std::string(100, 'a'));
  auto f = open("data", 2);
  int64_t length = 0;
  ASSERT_NE(nullptr, f->map(false, &length));
  EXPECT_EQ(100, length);
  // Without a writable mapping, writes are the file's own.
  EXPECT_EQ(5, write_at(f.get(), 10, "BBBBB"));
  EXPECT_EQ("aBBBBBa", read_at(f.get(), 9, 7));
  EXPECT_EQ(5000, write_at(f.get(), 100, std::string(5000, 'c')));
  EXPECT_EQ("acc", read_at(f.get(), 99, 3));
  EXPECT_EQ("cc", read_at(f.get(), 5098, 10));  // the end of the file ends the read
  EXPECT_EQ("", read_at(f.get(), 9000, 10));
  // Shortened below the mapping: reads stop at the new end.
  f->seek(50);
  EXPECT_EQ(0, f->truncate(50));
  EXPECT_EQ("aa", read_at(f.get(), 48, 100));
  EXPECT_EQ("", read_at(f.get(), 4096, 10));
  ASSERT_NE(nullptr, f->map(false, &length));
  EXPECT_EQ(50, length);
}

TEST_F(PosixMapping, OnlyFilesThatCanBeMappedAre) {
  t.file("empty", "");
  t.file("some", "bytes");
  int64_t length = 1;
  EXPECT_EQ(nullptr, open("empty", 2)->map(false, &length));
  EXPECT_EQ(0, length);
  // Writing through a mapping needs the file open for reading and writing.
  EXPECT_EQ(nullptr, open("some", 0)->map(true, &length));
  EXPECT_NE(nullptr, open("some", 0)->map(false, &length));
  EXPECT_EQ(5, length);
  // A hole would need new space when written through the mapping.
  auto sparse = open("some", 2);
  ASSERT_EQ(0, sparse->truncate(1 << 20));
  EXPECT_EQ(nullptr, sparse->map(true, &length));
  EXPECT_NE(nullptr, sparse->map(false, &length));
}

}  // namespace

namespace {

// A sync is 0 where the file system makes it, and 1 ("not offered", no
// failure) where it refuses it with EINVAL, as /proc does for its files
// and directories; a directory that is not there is an error.
TEST(PosixSync, MadeNotOfferedOrFailed) {
  ScratchDir t{"synctest"};
  t.file("a.dat", "abc");
  dos::host::Host& host = dos::host::posix();
  std::unique_ptr<File> f;
  ASSERT_EQ(0, host.open(t / "a.dat", 2, &f));
  EXPECT_EQ(0, f->sync());
  EXPECT_EQ(0, host.sync_dir(t.path()));
  EXPECT_LT(host.sync_dir(t / "missing"), 0);

  std::unique_ptr<File> proc;
  ASSERT_EQ(0, host.open("/proc/self/status", 0, &proc));
  EXPECT_EQ(1, proc->sync());
  EXPECT_EQ(1, host.sync_dir("/proc"));
}

}  // namespace
