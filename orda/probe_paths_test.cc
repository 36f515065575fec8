// Indexes whose slots share key CRCs, so that their probe paths overlap
// end to end: check, reorg and recover walk each path once, not once per
// slot on it (counted in probe steps, never timed), and reorganisation
// still puts every entry exactly where the independent probe sequence puts
// it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/bytes.h"
#include "store/orda.h"
#include "storecheck/check.h"
#include "storecheck/crc.h"
#include "storecheck/probe.h"
#include "storecheck/test_store.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"
#include "orda/test_run.h"

using namespace orda;
using namespace storecheck;

namespace orda_tool {
namespace {

// The index a rebuild must write, placed the plain way: the header, then
// every entry that owns a record, in ascending old position, at the first
// empty slot of its CRC's probe sequence, each walk from the sequence's
// start.
std::vector<uint8_t> placed(const StoreImage& old) {
  const uint16_t n = old.table_size();
  std::vector<uint8_t> out((static_cast<size_t>(n) + 1) * 6, 0);
  std::copy(old.idx.begin(), old.idx.begin() + 6, out.begin());
  for (uint32_t j = 1; j <= n; ++j) {
    Slot s = old.slot(j);
    if (s.empty() || s.reclaimed) continue;
    Probe p(s.crc, n);
    while (le::get16(&out[(p.value() + 1u) * 6 + 4]) != 0) EXPECT_TRUE(p.next()) << "no room";
    std::copy(old.idx.begin() + j * 6, old.idx.begin() + j * 6 + 6, out.begin() + (p.value() + 1u) * 6);
  }
  return out;
}

class ProbePaths : public ::testing::Test {
 protected:
  std::string store(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const StoreImage& image) const {
    test_support::write_file(dir_ / (name + ".CTL"), std::string(image.ctl.begin(), image.ctl.end()));
    test_support::write_file(dir_ / (name + ".IDX"), std::string(image.idx.begin(), image.idx.end()));
  }
  StoreImage read(const std::string& name) const {
    StoreImage image;
    std::string error;
    EXPECT_TRUE(read_host_file(dir_ / (name + ".CTL"), &image.ctl, &error)) << error;
    EXPECT_TRUE(read_host_file(dir_ / (name + ".IDX"), &image.idx, &error)) << error;
    return image;
  }

  test_support::ScratchDir dir_;
};

// The largest table, three quarters full of entries of one CRC, each on
// the next slot of that CRC's sequence: deleted records of one key.
TEST_F(ProbePaths, OneSharedCrcCostsOneWalk) {
  constexpr uint16_t kSlots = 65521;
  constexpr uint32_t kEntries = 49000;
  // A key whose sequence (which wraps at 16 bits in a table this large)
  // meets that many distinct slots before it comes back.
  std::string key;
  std::vector<uint32_t> path;  // the sequence's slots, in its order
  for (int i = 0; path.size() < kEntries; ++i) {
    key = "K" + std::to_string(i) + ".ZIP";
    path.clear();
    std::vector<uint8_t> met(kSlots + 1u, 0);
    Probe p(key_crc(key), kSlots);
    do {
      if (met[p.value() + 1u]) break;
      met[p.value() + 1u] = 1;
      path.push_back(p.value() + 1u);
    } while (path.size() < kEntries && p.next());
  }
  TestStore t(kSlots);
  const uint16_t crc = key_crc(key);
  for (uint32_t slot : path) t.set_slot(slot, 1, 0, crc, t.append(key, 1, crc));
  write("BIG", t.image());
  // A rebuild takes the entries in ascending old position and gives them
  // the sequence's slots in turn.
  StoreImage rebuilt = t.image();
  std::vector<uint32_t> ascending = path;
  std::sort(ascending.begin(), ascending.end());
  for (uint32_t k = 0; k < kEntries; ++k) {
    std::copy(t.image().idx.begin() + ascending[k] * 6, t.image().idx.begin() + ascending[k] * 6 + 6,
              rebuilt.idx.begin() + path[k] * 6);
  }

  const uint64_t check_steps = Probe::steps_made();
  CheckResult r = check_store(t.image(), t.layout(), std::vector<uint16_t>{503, 2017, 4127, 8123, 16127, 32749, 65521});
  EXPECT_TRUE(r.problems.empty()) << r.problems[0];
  EXPECT_LT(Probe::steps_made() - check_steps, 2u * kSlots) << "check";

  uint64_t steps = probe_steps();
  InProcessRun o = orda_in_process({"recover", store("BIG")});
  EXPECT_EQ(o.out, "nothing to repair\n") << o.err;
  EXPECT_LT(probe_steps() - steps, 2u * kSlots) << "recover of a sound index";

  // A record count that disagrees: the index is built again.
  StoreImage wrong = t.image();
  le::put16(&wrong.idx[2], 1);
  write("BIG", wrong);
  steps = probe_steps();
  o = orda_in_process({"recover", store("BIG")});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_LT(probe_steps() - steps, 4u * kSlots) << "recover that rebuilds";
  EXPECT_EQ(read("BIG").idx, rebuilt.idx);

  steps = probe_steps();
  o = orda_in_process({"reorg", store("BIG")});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_LT(probe_steps() - steps, 2u * kSlots) << "reorg";
  // The rebuilt index is in ascending order along the sequence already.
  EXPECT_EQ(read("BIG").idx, rebuilt.idx);
}

// A table with several CRCs whose sequences cross, entries out of sequence
// order, reclaimed slots among them: reorganisation writes exactly the
// index that the independent probe sequence gives, and check finds it
// clean.
TEST_F(ProbePaths, ReorganisationPlacesAsTheIndependentSequence) {
  constexpr uint16_t kSlots = 4127;
  TestStore t(kSlots);
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const std::vector<std::string> keys = {"A.ZIP", "B.ZIP", "C.ARJ", "D.TXT", "E.LZH"};
  std::vector<uint8_t> taken(kSlots + 1u, 0);
  for (int k = 0; k < 2400; ++k) {
    const std::string& key = keys[(next() >> 8) % keys.size()];
    const uint16_t crc = key_crc(key);
    const uint8_t reclaimed = (next() >> 8) % 7 == 0;
    const uint16_t n = t.append(key, 1, crc);
    // Anywhere on the key's sequence that is free: the old index need not
    // have been built in order.
    Probe p(crc, kSlots);
    for (uint32_t skip = (next() >> 8) % 40; skip > 0; --skip) p.next();
    while (taken[p.value() + 1u] && p.next()) {
    }
    if (taken[p.value() + 1u]) continue;
    taken[p.value() + 1u] = 1;
    t.set_slot(p.value() + 1u, 1, reclaimed, crc, n);
  }
  write("MIX", t.image());
  ASSERT_EQ(orda_in_process({"reorg", store("MIX"), "--primes", "503,2017,4127,8123,16127,32749,65521"}).code, 0);
  const StoreImage after = read("MIX");
  EXPECT_EQ(after.idx, placed(t.image()));
  EXPECT_EQ(after.ctl, t.image().ctl);
  CheckResult r = check_store(after, t.layout(), std::vector<uint16_t>{503, 2017, 4127, 8123, 16127, 32749, 65521});
  EXPECT_TRUE(r.problems.empty()) << r.problems[0];
}

}  // namespace
}  // namespace orda_tool
