// Store benchmark: adds of 8.3 file-name keys with 112-byte records into a
// fresh store growing from 313 slots (operation 6), then reads of every key
// in another order (operation 4), without and with the LAN region locks;
// eight processes adding to one LAN-locked store at once; and, when built
// with them, the same adds and reads in GNU gdbm, SQLite (WAL, synchronous
// off) and Berkeley DB (hash). Prints rows of the benchmark table: what,
// value, ratio to gdbm, goal; the store's single-process rows are medians
// of rounds run alternately with gdbm's.
//
//   store_bench DIR [COUNT]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#ifdef HAVE_SQLITE
#include <sqlite3.h>
#endif
#ifdef HAVE_BDB
#include <db.h>
#endif

using namespace orda;

namespace {

// Every record has this length, and the fetch loops of the other databases compare against it as
// their only check of a value.
constexpr int kRecLen = 112;
constexpr int kRounds = 5;
constexpr int kWriters = 8;
// The eight writers need 8 x 5,000 = 40,000 keys in all. The row label in main spells out both
// numbers, so change it together with these constants.
constexpr size_t kKeysPerWriter = 5000;
// The catalogue builder's index sizes.
constexpr uint16_t kPrimes[7] = {313, 1051, 4127, 8123, 16127, 24121, 65521};

// keys[i] and records[i] belong together, and read_order holds each index once. The database loops
// pass pointers into these vectors, so a Work must stay unchanged while a run uses it.
struct Work {
  std::vector<std::string> keys;
  std::vector<std::vector<uint8_t>> records;
  std::vector<size_t> read_order;
};

// Distinct names of 1 to 8 characters, a dot and 3 characters, with
// catalogue-like records.
Work make_work(size_t count) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  // The fixed seed gives every round and every database the same keys and records.
  std::mt19937 rng(12345);
  // The minus one leaves out the string's terminator, so the index runs from 0 to 37 over the 38
  // characters.
  auto pick = [&] { return kChars[rng() % (sizeof kChars - 1)]; };
  Work w;
  std::unordered_set<std::string> seen;
  while (w.keys.size() < count) {
    std::string name;
    size_t base = 1 + rng() % 8;
    for (size_t i = 0; i < base; ++i) name += pick();
    name += '.';
    for (int i = 0; i < 3; ++i) name += pick();
    // A repeated name is dropped and drawn again, because the inserts into gdbm, SQLite and
    // Berkeley DB refuse a key that is already there and would end the benchmark.
    if (!seen.insert(name).second) continue;
    std::vector<uint8_t> rec(kRecLen, 0);
    // The name starts at byte 1, which new_block declares as KEY_OFFSET. The longest name, 8 + 1 +
    // 3 = 12 characters, fills bytes 1 to 12, and the zeroed record supplies the terminator.
    std::memcpy(&rec[1], name.data(), name.size());
    // The path is exactly 13 characters, so the copy leaves its terminator out and the zero
    // already at byte 45 ends it.
    std::memcpy(&rec[32], "C:\\BBS\\FILES\\", 13);
    uint32_t size = rng() % 2000000;
    // The size goes into bytes 93 to 96, lowest byte first: 1,000,000 is 0x000F4240 and is stored
    // as 40 42 0F 00.
    for (int i = 0; i < 4; ++i) rec[93 + i] = uint8_t(size >> (8 * i));
    rec[97] = uint8_t(1 + rng() % 12);
    rec[98] = uint8_t(1 + rng() % 28);
    rec[99] = 0xC9;  // 1993
    rec[100] = 0x07;
    rec[101] = 0xFF;
    w.keys.push_back(name);
    w.records.push_back(std::move(rec));
  }
  for (size_t i = 0; i < count; ++i) w.read_order.push_back(i);
  // Reading in shuffled order keeps the fetches from following the order in which the keys were
  // added.
  std::shuffle(w.read_order.begin(), w.read_order.end(), rng);
  return w;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Rates {
  double add = 0, read = 0;  // operations per second
};

// Ends the whole benchmark at the first error, so no rate is ever computed from a partly failed
// run. The forked writers don't use it; they report failure through their exit code.
[[noreturn]] void fail(const char* what, const std::string& key, int status) {
  std::fprintf(stderr, "store bench: %s of %s failed (status %d)\n", what, key.c_str(), status);
  std::exit(1);
}

// Allocates a block and fills in the fields that create and open have in common. The caller owns
// the block and gives it back with RELEASE_FCB. snprintf cuts a path that doesn't fit, so main
// refuses long directories beforehand.
ORDA_FCB* new_block(const std::string& dir, const char* name, bool lan) {
  ORDA_FCB* fcb = ALLOCATE_FCB();
  fcb->REC_LEN = kRecLen;
  fcb->KEY_OFFSET = 1;
  fcb->KEY_TYPE = 0;
  fcb->LAN_FLAG = lan ? 1 : 0;
  std::snprintf(fcb->DB_PATH, sizeof fcb->DB_PATH, "%s", dir.c_str());
  std::snprintf(fcb->DB_NAME, sizeof fcb->DB_NAME, "%s", name);
  return fcb;
}

ORDA_FCB* create_store(const std::string& dir, const char* name, bool lan) {
  // The primes and BEGIN_PRIME are program-wide settings, made before the create so that the store
  // starts at 313 slots. The writers forked later inherit them.
  set_primes(kPrimes);
  BEGIN_PRIME = kPrimes[0];
  ORDA_FCB* fcb = new_block(dir, name, lan);
  int16_t status = ORDA(ORDA_OP_CREATE, fcb);
  if (status != ORDA_OK) fail("create", name, status);
  return fcb;
}

// Keys are at most 12 characters, so each fits KEY with its terminator; a
// plain copy, like the other stores' loops, which hand over the key as is.
void set_key(ORDA_FCB* fcb, const std::string& key) {
  std::memcpy(fcb->KEY, key.c_str(), key.size() + 1);
}

// Fills both the record buffer and KEY before each call, so nothing depends on what the previous
// operation left in the block. Both copies count towards the measured time.
int16_t add(ORDA_FCB* fcb, const Work& w, size_t i) {
  std::memcpy(fcb->REC_BUF, w.records[i].data(), kRecLen);
  set_key(fcb, w.keys[i]);
  return ORDA(ORDA_OP_ADD, fcb);
}

Rates run_orda(const Work& w, const std::string& dir, const char* name, bool lan) {
  ORDA_FCB* fcb = create_store(dir, name, lan);
  Rates r;
  auto start = Clock::now();
  for (size_t i = 0; i < w.keys.size(); ++i) {
    int16_t status = add(fcb, w, i);
    if (status != ORDA_OK) fail("add", w.keys[i], status);
  }
  r.add = double(w.keys.size()) / seconds_since(start);

  // Timed like the other stores' fetches, which check only that a value of
  // the record's size came back; what the reads return is checked after.
  start = Clock::now();
  for (size_t i : w.read_order) {
    set_key(fcb, w.keys[i]);
    int16_t status = ORDA(ORDA_OP_READ, fcb);
    if (status != ORDA_OK) fail("read", w.keys[i], status);
  }
  r.read = double(w.keys.size()) / seconds_since(start);
  // This untimed pass compares bytes 0 to 92 of each record, which cover the key and the path; the
  // size and date from byte 93 on are not compared.
  for (size_t i = 0; i < w.keys.size(); ++i) {
    set_key(fcb, w.keys[i]);
    int16_t status = ORDA(ORDA_OP_READ, fcb);
    if (status != ORDA_OK || std::memcmp(fcb->REC_BUF, w.records[i].data(), 93) != 0)
      fail("read", w.keys[i], status);
  }
  ORDA(ORDA_OP_CLOSE, fcb);
  RELEASE_FCB(fcb);
  return r;
}

struct Shared {
  double adds_per_second = 0;
  double longest_wait = 0;  // seconds, the slowest single add
};

// Eight processes open one LAN-locked store and, released together, add
// 5,000 keys each.
Shared run_writers(const Work& w, const std::string& dir) {
  // The store is created and closed before any fork, so each writer opens it through a block of
  // its own and shares no open state with the parent.
  ORDA_FCB* fcb = create_store(dir, "SHARED", true);
  ORDA(ORDA_OP_CLOSE, fcb);
  RELEASE_FCB(fcb);

  // The go pipe is a starting gate: nothing is written to it, and its end of file is the signal.
  // The results pipe brings back one double from each writer that finishes.
  int go[2], results[2];
  if (pipe(go) != 0 || pipe(results) != 0) fail("pipe", "writers", 0);
  // Pending output is flushed first so that the children don't inherit a copy of it.
  std::fflush(stdout);
  for (int p = 0; p < kWriters; ++p) {
    // The parent goes straight on to the next fork; the rest of the loop body runs in the child,
    // which leaves through _exit.
    if (fork() != 0) continue;
    // A child must close its own copy of the write end, or its read below would never see the end
    // of file.
    close(go[1]);
    ORDA_FCB* mine = new_block(dir, "SHARED", true);
    if (ORDA(ORDA_OP_OPEN, mine) != ORDA_OK) _exit(1);
    char byte;
    if (read(go[0], &byte, 1) != 0) _exit(1);  // the parent closes: go
    double longest = 0;
    for (size_t k = 0; k < kKeysPerWriter; ++k) {
      // Each writer takes its own slice of the keys, so no two add the same one: writer 3 adds
      // indexes 15,000 to 19,999.
      const size_t i = size_t(p) * kKeysPerWriter + k;
      auto start = Clock::now();
      if (add(mine, w, i) != ORDA_OK) _exit(1);
      // The time of one add includes any wait for the other writers' locks, which is what the
      // slowest-add row is meant to show.
      longest = std::max(longest, seconds_since(start));
    }
    ORDA(ORDA_OP_CLOSE, mine);
    // A write this small goes into a pipe in one piece, so the writers' results can't mix. All
    // eight also fit in the pipe at once, so no child blocks although the parent reads only after
    // they have exited.
    if (write(results[1], &longest, sizeof longest) != sizeof longest) _exit(1);
    _exit(0);
  }
  close(go[0]);
  // With the parent's write end closed, the pipe ends once the last child exits; otherwise the
  // read loop below would hang.
  close(results[1]);
  usleep(200000);  // every writer has opened the store
  auto start = Clock::now();
  // This closes the last open write end, so all the waiting reads return 0 together. The clock
  // starts just before it, which keeps the forks and the sleep out of the measurement.
  close(go[1]);
  Shared s;
  bool ok = true;
  for (int p = 0; p < kWriters; ++p) {
    int status = 0;
    wait(&status);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // The elapsed time runs until the last writer has exited, so closing the store counts as well.
  const double elapsed = seconds_since(start);
  double longest = 0;
  while (read(results[0], &longest, sizeof longest) == sizeof longest)
    s.longest_wait = std::max(s.longest_wait, longest);
  close(results[0]);
  if (!ok) fail("shared add", "writers", 0);
  // All 40,000 adds are divided by the common elapsed time: 2 seconds would give 20,000 add/s, the
  // goal printed in main.
  s.adds_per_second = double(kWriters * kKeysPerWriter) / elapsed;
  return s;
}

#ifdef HAVE_GDBM
// GDBM_NEWDB starts from an empty database. Keys are passed with their length and without a
// terminator.
Rates run_gdbm(const Work& w, const std::string& dir) {
  std::string path = dir + "/bench.gdbm";
  GDBM_FILE db = gdbm_open(path.c_str(), 0, GDBM_NEWDB, 0644, nullptr);
  if (db == nullptr) fail("gdbm_open", path, 0);
  Rates r;
  auto start = Clock::now();
  for (size_t i = 0; i < w.keys.size(); ++i) {
    datum key{const_cast<char*>(w.keys[i].data()), int(w.keys[i].size())};
    datum value{reinterpret_cast<char*>(const_cast<uint8_t*>(w.records[i].data())), kRecLen};
    if (gdbm_store(db, key, value, GDBM_INSERT) != 0) fail("gdbm_store", w.keys[i], 0);
  }
  r.add = double(w.keys.size()) / seconds_since(start);
  start = Clock::now();
  for (size_t i : w.read_order) {
    datum key{const_cast<char*>(w.keys[i].data()), int(w.keys[i].size())};
    datum value = gdbm_fetch(db, key);
    if (value.dptr == nullptr || value.dsize != kRecLen) fail("gdbm_fetch", w.keys[i], 0);
    // gdbm_fetch returns memory from malloc that the caller must free, so the free is part of the
    // timed fetch.
    std::free(value.dptr);
  }
  r.read = double(w.keys.size()) / seconds_since(start);
  gdbm_close(db);
  return r;
}
#endif

#ifdef HAVE_SQLITE
Rates run_sqlite(const Work& w, const std::string& dir) {
  std::string path = dir + "/bench.sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("sqlite3_open", path, 0);
  // WITHOUT ROWID keeps each row in the primary key's own tree, so a select by name needs a single
  // lookup.
  const char* setup =
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
      "CREATE TABLE files (name TEXT PRIMARY KEY, rec BLOB) WITHOUT ROWID;";
  if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) fail("sqlite setup", path, 0);
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO files VALUES (?, ?)", -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "SELECT rec FROM files WHERE name = ?", -1, &select, nullptr);
  Rates r;
  auto start = Clock::now();
  // No transaction is opened around the loop, so each insert commits by itself, as each add to the
  // other stores stands alone.
  for (size_t i = 0; i < w.keys.size(); ++i) {
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying them; they stay valid
    // because w outlives both statements.
    sqlite3_bind_text(insert, 1, w.keys[i].data(), int(w.keys[i].size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, w.records[i].data(), kRecLen, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) fail("sqlite insert", w.keys[i], 0);
    // A statement must be reset before new values can be bound to it for the next key.
    sqlite3_reset(insert);
  }
  r.add = double(w.keys.size()) / seconds_since(start);
  start = Clock::now();
  for (size_t i : w.read_order) {
    sqlite3_bind_text(select, 1, w.keys[i].data(), int(w.keys[i].size()), SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW || sqlite3_column_bytes(select, 0) != kRecLen)
      fail("sqlite select", w.keys[i], 0);
    sqlite3_reset(select);
  }
  r.read = double(w.keys.size()) / seconds_since(start);
  // Both statements are finalized first, because sqlite3_close refuses to close a connection that
  // still has some.
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return r;
}
#endif

#ifdef HAVE_BDB
Rates run_bdb(const Work& w, const std::string& dir) {
  std::string path = dir + "/bench.bdb";
  DB* db = nullptr;
  // The handle is opened only if db_create succeeded, since the || stops at the first failure.
  if (db_create(&db, nullptr, 0) != 0 ||
      db->open(db, nullptr, path.c_str(), nullptr, DB_HASH, DB_CREATE | DB_TRUNCATE, 0644) != 0)
    fail("db open", path, 0);
  Rates r;
  auto start = Clock::now();
  for (size_t i = 0; i < w.keys.size(); ++i) {
    // Berkeley DB requires unused DBT fields to be zero, hence the empty braces.
    DBT key{}, value{};
    key.data = const_cast<char*>(w.keys[i].data());
    key.size = uint32_t(w.keys[i].size());
    value.data = const_cast<uint8_t*>(w.records[i].data());
    value.size = kRecLen;
    if (db->put(db, nullptr, &key, &value, DB_NOOVERWRITE) != 0) fail("db put", w.keys[i], 0);
  }
  r.add = double(w.keys.size()) / seconds_since(start);
  start = Clock::now();
  for (size_t i : w.read_order) {
    DBT key{}, value{};
    key.data = const_cast<char*>(w.keys[i].data());
    key.size = uint32_t(w.keys[i].size());
    // With no flags set in value, the returned data stays in memory owned by the database handle,
    // so unlike gdbm's it must not be freed here.
    if (db->get(db, nullptr, &key, &value, 0) != 0 || value.size != kRecLen) fail("db get", w.keys[i], 0);
  }
  r.read = double(w.keys.size()) / seconds_since(start);
  db->close(db, 0);
  return r;
}
#endif

void row(const std::string& what, const char* value, double ratio, const char* goal) {
  char r[16] = "";
  if (ratio > 0) std::snprintf(r, sizeof r, "%.2fx", ratio);
  std::printf("%-50s %14s %8s  %s\n", what.c_str(), value, r, goal);
}

// For databases measured in a single run: 50,000 op/s against a gdbm rate of 40,000 prints 1.25x.
// Without a gdbm rate, both ratio and goal stay blank.
void rate_row(const std::string& what, double rate, double gdbm_rate, const char* goal) {
  char v[32];
  std::snprintf(v, sizeof v, "%.0f op/s", rate);
  row(what, v, gdbm_rate > 0 ? rate / gdbm_rate : 0, gdbm_rate > 0 ? goal : "");
}

// Takes a copy because it sorts. Five rounds give the third value, and an empty list gives 0,
// which row prints as a blank ratio.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The member pointer selects add or read, so one function serves both columns of the rounds.
double median(const std::vector<Rates>& rounds, double Rates::*which) {
  std::vector<double> v;
  for (const Rates& r : rounds) v.push_back(r.*which);
  return median(v);
}

// The median rate of the rounds and, with gdbm's rounds, the median of each
// round's ratio to gdbm's.
void series_row(const std::string& what, const std::vector<Rates>& rounds,
                const std::vector<Rates>& gdbm_rounds, double Rates::*which, const char* goal) {
  // Each ratio pairs rates of the same round. Rates of 300, 200 and 100 against gdbm's 200, 50 and
  // 100 give 1.5, 4 and 1, so the row shows 1.50x, where dividing the two medians would give 2.
  std::vector<double> ratios;
  for (size_t i = 0; i < rounds.size() && i < gdbm_rounds.size(); ++i)
    if (gdbm_rounds[i].*which > 0) ratios.push_back(rounds[i].*which / (gdbm_rounds[i].*which));
  char v[32];
  std::snprintf(v, sizeof v, "%.0f op/s", median(rounds, which));
  row(what, v, median(ratios), ratios.empty() ? "" : goal);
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
  // The machine's speed drifts by more than the differences measured, so
  // each round runs gdbm and then both stores, and a row gives the median
  // of the rounds' rates and of their ratios to that round's gdbm.
  std::vector<Rates> gdbm_rounds, plain_rounds, lan_rounds;
  for (int round = 0; round < kRounds; ++round) {
    const std::string d = dir + "/" + std::to_string(round);
    // mkdir makes one level only and fails if the directory exists, so DIR must exist and hold no
    // round directories from an earlier run. Nothing is deleted at the end.
    if (mkdir(d.c_str(), 0755) != 0) fail("mkdir", d, 0);
#ifdef HAVE_GDBM
    gdbm_rounds.push_back(run_gdbm(w, d));
#endif
    plain_rounds.push_back(run_orda(w, d, "BENCH", false));
    lan_rounds.push_back(run_orda(w, d, "BENCHLAN", true));
  }
  // The writers get a key set of their own, since COUNT may be smaller than the 40,000 keys they
  // index.
  Work all = make_work(kWriters * kKeysPerWriter);
  Shared shared = run_writers(all, dir);

  const std::string n = " (" + std::to_string(count) + " keys)";
  series_row("store add, unshared" + n, plain_rounds, gdbm_rounds, &Rates::add, ">= 3x");
  series_row("store read, unshared" + n, plain_rounds, gdbm_rounds, &Rates::read, ">= 1.0x");
  series_row("store add, LAN locks" + n, lan_rounds, gdbm_rounds, &Rates::add, ">= 0.5x");
  series_row("store read, LAN locks" + n, lan_rounds, gdbm_rounds, &Rates::read, ">= 0.15x");
  char v[32];
  std::snprintf(v, sizeof v, "%.0f add/s", shared.adds_per_second);
  row("store, 8 LAN writers x 5000 adds, together", v, 0, ">= 20000 add/s");
  std::snprintf(v, sizeof v, "%.3f s", shared.longest_wait);
  row("store, 8 LAN writers, slowest single add", v, 0, "<= 0.5 s");
#ifdef HAVE_GDBM
  // The empty list leaves gdbm's own rows without a ratio, as gdbm is the baseline.
  series_row("gdbm store", gdbm_rounds, {}, &Rates::add, "");
  series_row("gdbm fetch", gdbm_rounds, {}, &Rates::read, "");
#else
  row("gdbm: not built (libgdbm-dev missing)", "", 0, "");
#endif
#ifdef HAVE_SQLITE
  // SQLite runs once, after the rounds, so its ratio is to gdbm's median rate and not to a run
  // made alongside it.
  Rates sqlite = run_sqlite(w, dir);
  rate_row("SQLite insert (WAL, synchronous off)", sqlite.add, median(gdbm_rounds, &Rates::add), "");
  rate_row("SQLite select", sqlite.read, median(gdbm_rounds, &Rates::read), "");
#else
  row("SQLite: not built (libsqlite3-dev missing)", "", 0, "");
#endif
#ifdef HAVE_BDB
  Rates bdb = run_bdb(w, dir);
  rate_row("Berkeley DB hash put", bdb.add, median(gdbm_rounds, &Rates::add), "");
  rate_row("Berkeley DB hash get", bdb.read, median(gdbm_rounds, &Rates::read), "");
#else
  row("Berkeley DB: not built (libdb-dev missing)", "", 0, "");
#endif
  // The goals are only printed, so a missed one doesn't change the exit code.
  return 0;
}
