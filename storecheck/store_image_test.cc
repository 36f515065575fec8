#include "storecheck/store_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "testsupport/scratch_dir.h"

namespace storecheck {
namespace {

std::string text(ByteView b) { return std::string(b.begin(), b.end()); }

std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 4096);
  return s;
}

// Mapped or read, the bytes are the file's, to its last byte: empty,
// shorter than a page, a page exactly, and pages and a part.
TEST(HostFileBytes, HoldsTheWholeFile) {
  test_support::ScratchDir t("hostbytes");
  for (size_t size : {size_t(0), size_t(1), size_t(112), size_t(4096), size_t(3 * 4096 + 17)}) {
    const std::string bytes = pattern(size);
    t.file("F", bytes);
    HostFileBytes f;
    std::string error;
    ASSERT_TRUE(f.load(t / "F", &error)) << error;
    EXPECT_EQ(text(f.bytes()), bytes) << size;
    std::vector<uint8_t> read;
    ASSERT_TRUE(read_host_file(t / "F", &read, &error)) << error;
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes) << size;
  }
}

// A mapping holds the file it was made of: a file put in its place
// afterwards (as a rebuilt index is) changes nothing, and a second load
// lets the first go.
TEST(HostFileBytes, KeepsTheFileItLoaded) {
  test_support::ScratchDir t("hostbytes");
  t.file("F", "first bytes");
  t.file("G", "the file put in its place");
  HostFileBytes f;
  std::string error;
  ASSERT_TRUE(f.load(t / "F", &error)) << error;
  ASSERT_EQ(std::rename((t / "G").c_str(), (t / "F").c_str()), 0);
  EXPECT_EQ(text(f.bytes()), "first bytes");
  ASSERT_TRUE(f.load(t / "F", &error)) << error;
  EXPECT_EQ(text(f.bytes()), "the file put in its place");
}

// What is not a regular file is refused, named, and never waited on.
TEST(HostFileBytes, RefusesWhatIsNoRegularFile) {
  test_support::ScratchDir t("hostbytes");
  t.dir("D");
  ASSERT_EQ(::mkfifo((t / "P").c_str(), 0644), 0);
  const struct {
    std::string path, error;
  } cases[] = {
      {t / "MISSING", "cannot open " + (t / "MISSING") + ": No such file or directory"},
      {t / "D", "cannot open " + (t / "D") + ": not a regular file"},
      {t / "P", "cannot open " + (t / "P") + ": not a regular file"},
  };
  for (const auto& c : cases) {
    HostFileBytes f;
    std::string error;
    EXPECT_FALSE(f.load(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(f.bytes().size(), 0u);
  }
}

}  // namespace
}  // namespace storecheck
