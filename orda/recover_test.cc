// orda recover against the independent checker: stores damaged in many ways
// (cut, zeroed, flipped, swapped, at sizes of no table) go through recover
// and then check. Recover either leaves the store clean, or says on
// standard error what it could not repair and exits 3; it never says a
// store is sound that check then finds fault with.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "platform/hex.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"
#include "orda/command.h"
#include "orda/test_run.h"

namespace orda_tool {
namespace {

using RecoverBytes = std::string;

std::string recover_record(const std::string& key, int rec_len) {
  std::string r(static_cast<size_t>(rec_len), '\x5A');
  r[0] = 0;
  r.replace(1, key.size(), key);
  r[1 + key.size()] = 0;
  r[68] = 0;  // not protected against deletion
  return "add " + key + " " + to_hex(r) + "\n";
}

// A store as the tool builds it: its files, and the options every command
// on it takes.
struct RecoverBase {
  const char* name;
  std::vector<std::string> options;
  int rec_len;
  int adds;
  std::vector<std::string> create = {};  // create's own options
  // The options the store is made with, when not the same: a TALLYDEX
  // store is grown through TALLYDEX's table, then recovered and checked
  // without naming it.
  std::vector<std::string> made_with = {};
  // The sizes a rebuilt index may have: the store's own table.
  std::vector<int> table = {503, 2017, 4127, 8123, 16127, 32749, 65521};
};

// The damage done to a copy of a store: its data file, its index, and the
// backup the last growth left (empty when there is none).
struct StoreFiles {
  RecoverBytes ctl, idx, bak;
};
struct StoreDamage {
  std::string what;
  std::function<void(StoreFiles&)> apply;
};

RecoverBytes cut_bytes(const RecoverBytes& b, size_t length) { return b.substr(0, std::min(length, b.size())); }
RecoverBytes zero_range(RecoverBytes b, size_t from, size_t to) {
  for (size_t i = from; i < to && i < b.size(); ++i) b[i] = 0;
  return b;
}

std::vector<StoreDamage> store_damages(const StoreFiles& sound, int rec_len) {
  const size_t L = static_cast<size_t>(rec_len);
  const size_t ctl = sound.ctl.size(), idx = sound.idx.size();
  std::vector<StoreDamage> out;
  for (size_t length : {size_t{0}, size_t{1}, L - 1, L, L + 1, 2 * L + 57, ctl - L, ctl - L / 2, ctl - 1}) {
    out.push_back({"data file cut at " + std::to_string(length), [=](StoreFiles& f) { f.ctl = cut_bytes(f.ctl, length); }});
  }
  for (size_t length : {size_t{0}, size_t{5}, size_t{6}, size_t{11}, size_t{12}, size_t{2048}, idx / 2, idx - 7,
                        idx - 6, idx - 1}) {
    out.push_back({"index cut at " + std::to_string(length), [=](StoreFiles& f) { f.idx = cut_bytes(f.idx, length); }});
  }
  out.push_back({"index with 5 trailing bytes", [](StoreFiles& f) { f.idx += "\x01\x02\x03\x04\x05"; }});
  out.push_back({"index one slot longer", [](StoreFiles& f) { f.idx += RecoverBytes(6, '\0'); }});
  out.push_back({"index missing", [](StoreFiles& f) { f.idx = "(missing)"; }});
  for (auto [from, to] : {std::pair<size_t, size_t>{0, 6}, {6, idx / 3}, {idx / 2, idx}, {0, idx}}) {
    out.push_back({"index zeroed from " + std::to_string(from) + " to " + std::to_string(to),
                   [=](StoreFiles& f) { f.idx = zero_range(f.idx, from, to); }});
  }
  for (auto [from, to] : {std::pair<size_t, size_t>{0, L}, {L, 2 * L}, {L + 1, L + 10}, {3 * L, 3 * L + 1},
                          {3 * L + 154, 3 * L + 156}, {5 * L, ctl}}) {
    out.push_back({"data file zeroed from " + std::to_string(from) + " to " + std::to_string(to),
                   [=](StoreFiles& f) { f.ctl = zero_range(f.ctl, from, to); }});
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 24; ++i) {
    const bool in_index = i % 2 == 0;
    const size_t at = (next() >> 8) % (in_index ? idx : ctl);
    const char mask = static_cast<char>(1u << ((next() >> 8) % 8));
    out.push_back({std::string(in_index ? "index" : "data file") + " byte " + std::to_string(at) + " flipped",
                   [=](StoreFiles& f) { (in_index ? f.idx : f.ctl)[at] ^= mask; }});
  }
  out.push_back({"files swapped", [](StoreFiles& f) { std::swap(f.ctl, f.idx); }});
  if (!sound.bak.empty()) {
    out.push_back({"index replaced by the backup", [](StoreFiles& f) { f.idx = f.bak; }});
  }
  // A reclaimed slot keeps a probe path open; the record it named belongs
  // to another key, and need not be in the data file at all.
  out.push_back({"reclaimed slot naming a record beyond the data file", [](StoreFiles& f) {
                   for (size_t at = 6; at + 6 <= f.idx.size(); at += 6) {
                     if (f.idx[at + 1] != 0) {
                       le::put16(reinterpret_cast<uint8_t*>(&f.idx[at + 4]), 60000);
                       return;
                     }
                   }
                   ADD_FAILURE() << "no reclaimed slot";
                 }});
  return out;
}

class RecoverDamaged : public ::testing::Test {
 protected:
  std::string store(const std::string& name) const { return dir_ / name; }
  InProcessRun orda(const RecoverBase& base, std::vector<std::string> words, const std::string& input = "") const {
    words.insert(words.end(), base.options.begin(), base.options.end());
    return orda_in_process(words, input);
  }
  StoreFiles read(const std::string& name) const {
    StoreFiles f{test_support::read_file(dir_ / (name + ".CTL")), test_support::read_file(dir_ / (name + ".IDX")), ""};
    if (dir_.exists(name + ".BAK")) f.bak = test_support::read_file(dir_ / (name + ".BAK"));
    return f;
  }
  void write(const std::string& name, const StoreFiles& f) const {
    for (const char* ext : {".CTL", ".IDX", ".BAK", ".NDX"}) std::remove((dir_ / (name + ext)).c_str());
    test_support::write_file(dir_ / (name + ".CTL"), f.ctl);
    if (f.idx != "(missing)") test_support::write_file(dir_ / (name + ".IDX"), f.idx);
    if (!f.bak.empty()) test_support::write_file(dir_ / (name + ".BAK"), f.bak);
  }

  // A store with live, deleted and reclaimed entries.
  StoreFiles build(RecoverBase base) {
    if (!base.made_with.empty()) base.options = base.made_with;
    const std::string name = store(base.name);
    std::vector<std::string> create = {"create", name};
    create.insert(create.end(), base.create.begin(), base.create.end());
    EXPECT_EQ(orda(base, create).code, 0);
    std::string script;
    for (int i = 0; i < base.adds; ++i) {
      const std::string key = "K" + std::to_string(i) + ".ZIP";
      script += recover_record(key, base.rec_len);
      if (i % 4 == 1) script += "delete " + key + "\n";
    }
    // Scanning adds take deleted records over, reclaiming their slots.
    script += "add3 " + recover_record("SCAN1.ZIP", base.rec_len).substr(4);
    script += "add3 " + recover_record("SCAN2.ZIP", base.rec_len).substr(4);
    InProcessRun r = orda(base, {"batch", name}, script);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(orda(base, {"check", name}).code, 0) << base.name;
    return read(base.name);
  }

  test_support::ScratchDir dir_;
};

TEST_F(RecoverDamaged, RecoverLeavesTheStoreCleanOrSaysWhatItCouldNot) {
  const std::string tallydex_primes = "313,1051,4127,8123,16127,24121,65521";
  const RecoverBase bases[] = {
      {"SMALL", {}, 112, 60},
      {"GROWN", {}, 112, 420},
      {"GIVEN", {"--primes", "7,11,13,17,19,23,29"}, 112, 18, {"--slots", "7"}, {}, {7, 11, 13, 17, 19, 23, 29}},
      {"TDX",
       {},
       112,
       400,
       {"--slots", "313"},
       {"--primes", tallydex_primes},
       {313, 1051, 4127, 8123, 16127, 24121, 65521}},
      {"CRC", {"--reclen", "160"}, 160, 40},
  };
  for (const RecoverBase& base : bases) {
    SCOPED_TRACE(base.name);
    const StoreFiles sound = build(base);
    ASSERT_EQ(orda(base, {"check", store(base.name)}).code, 0);
    int repaired = 0, refused = 0;
    for (const StoreDamage& d : store_damages(sound, base.rec_len)) {
      SCOPED_TRACE(d.what);
      StoreFiles damaged = sound;
      d.apply(damaged);
      write(base.name, damaged);
      InProcessRun rec = orda(base, {"recover", store(base.name)});
      InProcessRun check = orda(base, {"check", store(base.name)});
      const size_t rebuilt = rec.out.find("index rebuilt from the data file: ");
      if (rebuilt != std::string::npos) {
        const int size = std::stoi(rec.out.substr(rebuilt + 34));
        EXPECT_NE(std::find(base.table.begin(), base.table.end(), size), base.table.end()) << rec.out;
      }
      if (rec.code == 0) {
        ++repaired;
        EXPECT_EQ(check.code, 0) << "recover said:\n" << rec.out << "check says:\n" << check.out;
        InProcessRun again = orda(base, {"recover", store(base.name)});
        EXPECT_EQ(again.code, 0);
        EXPECT_EQ(again.out, "nothing to repair\n");
      } else {
        ++refused;
        EXPECT_EQ(rec.code, 3) << rec.out << rec.err;
        EXPECT_EQ(rec.err.rfind("orda: cannot recover " + store(base.name) + ": ", 0), 0u) << rec.err;
      }
    }
    EXPECT_GT(repaired, refused);
  }
}

// What recover says of the damage it finds: a rebuilt index takes a size of
// the store's table (not the size the damaged file's length suggests), and
// what the store never reads is trimmed or left alone.
TEST_F(RecoverDamaged, SaysWhatItRepaired) {
  const RecoverBase small{"S", {}, 112, 60};
  const RecoverBase given{"G", {"--primes", "7,11,13,17,19,23,29"}, 112, 18, {"--slots", "7"}};
  const StoreFiles s = build(small), g = build(given);
  struct Case {
    const RecoverBase& base;
    const StoreFiles& sound;
    const char* what;
    std::function<void(StoreFiles&)> apply;
    const char* said;
  } const cases[] = {
      {small, s, "index cut at 2048 bytes", [](StoreFiles& f) { f.idx.resize(2048); },
       "index rebuilt from the data file: 503 slots\n"},
      {small, s, "index of 504 slots", [](StoreFiles& f) { f.idx += RecoverBytes(6, '\0'); },
       "index rebuilt from the data file: 503 slots\n"},
      {small, s, "index with 5 trailing bytes", [](StoreFiles& f) { f.idx += "\x01\x02\x03\x04\x05"; },
       "cut 5 trailing bytes from the index\n"},
      {given, g, "empty index of a store with its own table", [](StoreFiles& f) { f.idx.clear(); },
       "index rebuilt from the data file: 23 slots\n"},
      {given, g, "index of the library's first size", [](StoreFiles& f) { f.idx.assign(3024, '\0'); },
       "REC_COUNT 0 corrected to 15\nindex rebuilt from the data file: 23 slots\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreFiles damaged = c.sound;
    c.apply(damaged);
    write(c.base.name, damaged);
    InProcessRun rec = orda(c.base, {"recover", store(c.base.name)});
    EXPECT_EQ(rec.code, 0) << rec.err;
    EXPECT_EQ(rec.out, c.said);
    InProcessRun check = orda(c.base, {"check", store(c.base.name)});
    EXPECT_EQ(check.code, 0) << check.out;
  }
}

// A file that recover may not open or write is named with the system's
// reason, not a made-up input/output error.
TEST_F(RecoverDamaged, ARefusalGivesTheSystemsReason) {
  const RecoverBase base{"R", {}, 112, 5};
  build(base);
  for (const char* file : {"R.CTL", "R.IDX"}) {
    SCOPED_TRACE(file);
    dos::faults::fail(dos::faults::Op::Open, 1000, dos::kErrAccessDenied, file);
    InProcessRun rec = orda(base, {"recover", store("R")});
    dos::faults::clear();
    EXPECT_EQ(rec.code, 3);
    EXPECT_EQ(rec.err, "orda: cannot recover " + store("R") + ": Permission denied; the store could not be repaired\n");
  }
}

// A number-key store whose records are too short to keep their key CRC: a
// rebuild takes each record's CRC from the slot that names it, and a live
// record no slot names cannot be placed, so it is marked deleted and said.
TEST_F(RecoverDamaged, ShortNumberKeyRecordsTakeTheirCrcFromTheIndex) {
  const RecoverBase base{"N", {"--reclen", "9", "--key-type", "1", "--key-offset", "5"}, 9, 0};
  ASSERT_EQ(orda(base, {"create", store("N")}).code, 0);
  for (int id = 1; id <= 3; ++id) {
    std::string rec(9, '\0');
    rec[5] = static_cast<char>(id);
    ASSERT_EQ(orda(base, {"add", store("N"), "K" + std::to_string(id), "--id", std::to_string(id)}, to_hex(rec)).code,
              0);
  }
  StoreFiles f = read("N");
  const StoreFiles sound = f;
  f.ctl += std::string("\0\0\0\0\0\x07\0\0\0", 9);  // a live record the index never named
  write("N", f);
  InProcessRun rec = orda(base, {"recover", store("N")});
  EXPECT_EQ(rec.out,
            "record 4: marked deleted, no slot holds its key CRC\n"
            "REC_COUNT 3 corrected to 4\n"
            "index rebuilt from the data file: 503 slots\n");
  EXPECT_EQ(rec.code, 0) << rec.err;
  EXPECT_EQ(orda(base, {"check", store("N")}).code, 0);
  // The three records the index named are where they were, and found.
  EXPECT_EQ(read("N").idx.substr(6), sound.idx.substr(6));
  EXPECT_EQ(orda(base, {"get", store("N"), "K2", "--id", "2"}).out, "000000000002000000\n");
}

}  // namespace
}  // namespace orda_tool
