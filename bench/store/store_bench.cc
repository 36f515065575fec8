// Store benchmark: adds of 8.3 file-name keys with 112-byte records into a
// fresh store (operation 6), then reads of every key (operation 4), first
// without and then with the LAN region locks; and, when built with it, the
// same work in GNU gdbm.
//
//   store_bench DIR [COUNT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "store/orda.h"

#ifdef HAVE_GDBM
#include <gdbm.h>
#endif

namespace {

constexpr int kRecLen = 112;

struct Work {
  std::vector<std::string> keys;
  std::vector<std::vector<uint8_t>> records;
  std::vector<size_t> read_order;
};

// Distinct names of 1 to 8 characters, a dot and 3 characters, with
// catalogue-like records.
Work make_work(size_t count) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::mt19937 rng(12345);
  auto pick = [&] { return kChars[rng() % (sizeof kChars - 1)]; };
  Work w;
  std::unordered_set<std::string> seen;
  while (w.keys.size() < count) {
    std::string name;
    size_t base = 1 + rng() % 8;
    for (size_t i = 0; i < base; ++i) name += pick();
    name += '.';
    for (int i = 0; i < 3; ++i) name += pick();
    if (!seen.insert(name).second) continue;
    std::vector<uint8_t> rec(kRecLen, 0);
    std::memcpy(&rec[1], name.data(), name.size());
    std::memcpy(&rec[32], "C:\\BBS\\FILES\\", 13);
    uint32_t size = rng() % 2000000;
    std::memcpy(&rec[93], &size, 4);
    rec[97] = 1 + rng() % 12;
    rec[98] = 1 + rng() % 28;
    rec[99] = 0xC9;  // 1993
    rec[100] = 0x07;
    rec[101] = 0xFF;
    w.keys.push_back(name);
    w.records.push_back(std::move(rec));
  }
  for (size_t i = 0; i < count; ++i) w.read_order.push_back(i);
  std::shuffle(w.read_order.begin(), w.read_order.end(), rng);
  return w;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Rates {
  double add = 0, read = 0;  // operations per second
};

[[noreturn]] void fail(const char* what, const std::string& key, int status) {
  std::fprintf(stderr, "store bench: %s of %s failed (status %d)\n", what, key.c_str(), status);
  std::exit(1);
}

Rates run_orda(const Work& w, const std::string& dir, const char* name, bool lan) {
  ORDA_RESET_PRIMES();
  ORDA_FCB* fcb = ALLOCATE_FCB();
  fcb->REC_LEN = kRecLen;
  fcb->KEY_OFFSET = 1;
  fcb->KEY_TYPE = 0;
  fcb->LAN_FLAG = lan ? 1 : 0;
  std::snprintf(fcb->DB_PATH, sizeof fcb->DB_PATH, "%s", dir.c_str());
  std::snprintf(fcb->DB_NAME, sizeof fcb->DB_NAME, "%s", name);
  int16_t status = ORDA(ORDA_OP_CREATE, fcb);
  if (status != ORDA_OK) fail("create", name, status);

  Rates r;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < w.keys.size(); ++i) {
    std::memcpy(fcb->REC_BUF, w.records[i].data(), kRecLen);
    std::snprintf(fcb->KEY, sizeof fcb->KEY, "%s", w.keys[i].c_str());
    status = ORDA(ORDA_OP_ADD, fcb);
    if (status != ORDA_OK) fail("add", w.keys[i], status);
  }
  r.add = static_cast<double>(w.keys.size()) / seconds_since(start);

  start = std::chrono::steady_clock::now();
  for (size_t i : w.read_order) {
    std::snprintf(fcb->KEY, sizeof fcb->KEY, "%s", w.keys[i].c_str());
    status = ORDA(ORDA_OP_READ, fcb);
    if (status != ORDA_OK || std::memcmp(fcb->REC_BUF, w.records[i].data(), 93) != 0) fail("read", w.keys[i], status);
  }
  r.read = static_cast<double>(w.keys.size()) / seconds_since(start);
  ORDA(ORDA_OP_CLOSE, fcb);
  RELEASE_FCB(fcb);
  return r;
}

#ifdef HAVE_GDBM
Rates run_gdbm(const Work& w, const std::string& dir) {
  std::string path = dir + "/bench.gdbm";
  GDBM_FILE db = gdbm_open(path.c_str(), 0, GDBM_NEWDB, 0644, nullptr);
  if (db == nullptr) fail("gdbm_open", path, 0);
  Rates r;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < w.keys.size(); ++i) {
    datum key{const_cast<char*>(w.keys[i].data()), static_cast<int>(w.keys[i].size())};
    datum value{reinterpret_cast<char*>(const_cast<uint8_t*>(w.records[i].data())), kRecLen};
    if (gdbm_store(db, key, value, GDBM_INSERT) != 0) fail("gdbm_store", w.keys[i], 0);
  }
  r.add = static_cast<double>(w.keys.size()) / seconds_since(start);
  start = std::chrono::steady_clock::now();
  for (size_t i : w.read_order) {
    datum key{const_cast<char*>(w.keys[i].data()), static_cast<int>(w.keys[i].size())};
    datum value = gdbm_fetch(db, key);
    if (value.dptr == nullptr || value.dsize != kRecLen) fail("gdbm_fetch", w.keys[i], 0);
    std::free(value.dptr);
  }
  r.read = static_cast<double>(w.keys.size()) / seconds_since(start);
  gdbm_close(db);
  return r;
}
#endif

void line(const char* what, double rate, double gdbm_rate) {
  std::printf("  %-26s %10.0f ops/s", what, rate);
  if (gdbm_rate > 0) std::printf("   %5.2f x gdbm", rate / gdbm_rate);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: store_bench DIR [COUNT]\n");
    return 2;
  }
  std::string dir = argv[1];
  size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 60000;
  if (dir.size() > 70) {
    std::fprintf(stderr, "store bench: directory path too long for a store: %s\n", dir.c_str());
    return 2;
  }
  Work w = make_work(count);
  Rates plain = run_orda(w, dir, "BENCH", false);
  Rates lan = run_orda(w, dir, "BENCHLAN", true);
  Rates gdbm;
#ifdef HAVE_GDBM
  gdbm = run_gdbm(w, dir);
#endif
  std::printf("store bench: %zu keys, %d-byte records\n", count, kRecLen);
  line("orda add (op 6)", plain.add, gdbm.add);
  line("orda read (op 4)", plain.read, gdbm.read);
  line("orda add (op 6), LAN locks", lan.add, gdbm.add);
  line("orda read (op 4), LAN locks", lan.read, gdbm.read);
#ifdef HAVE_GDBM
  line("gdbm store", gdbm.add, 0);
  line("gdbm fetch", gdbm.read, 0);
#else
  std::printf("  gdbm comparison skipped: built without libgdbm-dev\n");
#endif
  return 0;
}
