// Several processes adding to one store with the LAN locks on, across index
// expansions: no record may be lost or doubled.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <new>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "store/orda.h"
#include "storecheck/store_image.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

using namespace orda;

namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::ScratchDir;
using test_support::run_program;

constexpr int kWorkers = 4;
constexpr int kKeysPerWorker = 100;
// Small sizes, so that 400 records pass through four expansions:
// 31 -> 61 -> 127 -> 251 -> 509 -> 1021.
constexpr uint16_t kPrimes[7] = {31, 61, 127, 251, 509, 1021, 2039};
const char kPrimesArg[] = "31,61,127,251,509,1021,2039";
// An add refused only because a lock stayed taken is tried again.
constexpr int kAttempts = 1000;

std::string key_of(int worker, int i) { return "W" + std::to_string(worker) + "K" + std::to_string(i) + ".DAT"; }

ORDA_FCB* store_block(const std::string& dir, bool lan) {
  ORDA_FCB* fcb = ALLOCATE_FCB();
  fcb->REC_LEN = 112;
  fcb->KEY_OFFSET = 1;
  fcb->KEY_TYPE = 0;
  fcb->LAN_FLAG = lan ? 1 : 0;
  std::snprintf(fcb->DB_PATH, sizeof fcb->DB_PATH, "%s", dir.c_str());
  std::snprintf(fcb->DB_NAME, sizeof fcb->DB_NAME, "SHARED");
  return fcb;
}

void fill(ORDA_FCB* fcb, const std::string& key) {
  std::memset(fcb->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  std::memcpy(fcb->REC_BUF + 1, key.data(), key.size());
  std::snprintf(fcb->KEY, sizeof fcb->KEY, "%s", key.c_str());
}

// A waiting lock request gives the other processes the processor instead of
// real seconds: the clock is virtual and its idle hook yields.
void yield_hook() { sched_yield(); }

// Shared between the workers: how many adds each has finished. A worker
// starts its next add only when every worker has finished as many as it
// has, so the workers go in rounds and every round's adds race for the
// locks: some of them wait on an index that another replaces.
struct Progress {
  std::atomic<int> done[kWorkers];
};

// Waits (yielding, bounded) until every worker has finished `round` adds.
bool await_round(Progress* p, int round) {
  for (long spins = 0; spins < 200000000L; ++spins) {
    bool all = true;
    for (auto& d : p->done) all = all && d.load() >= round;
    if (all) return true;
    sched_yield();
  }
  return false;
}

// One worker process: adds its keys, exits 0, or nonzero when an add fails
// for good.
[[noreturn]] void worker(int n, const std::string& dir, Progress* progress) {
  clk::use_virtual();
  clk::set_idle_hook(yield_hook);
  dos::reset_for_tests();
  ORDA_FCB* fcb = store_block(dir, true);
  int code = 0;
  if (ORDA(ORDA_OP_OPEN, fcb) != ORDA_OK) code = 3;
  for (int i = 0; i < kKeysPerWorker && code == 0; ++i) {
    if (!await_round(progress, i)) code = 2;
    int16_t status = ORDA_FAIL;
    for (int attempt = 0; attempt < kAttempts && status != ORDA_OK && code == 0; ++attempt) {
      fill(fcb, key_of(n, i));
      status = ORDA(ORDA_OP_ADD, fcb);
    }
    if (status != ORDA_OK) code = 1;
    progress->done[n].store(i + 1);
  }
  // A failed worker must not hold the others back.
  progress->done[n].store(kKeysPerWorker);
  ORDA(ORDA_OP_CLOSE, fcb);
  RELEASE_FCB(fcb);
  ::_exit(code);
}

TEST(SharedStore, FourProcessesAddDistinctKeysAcrossExpansions) {
  ScratchDir dir;
  set_primes(kPrimes);
  BEGIN_PRIME = kPrimes[0];
  ORDA_FCB* fcb = store_block(dir.path(), false);
  ASSERT_EQ(ORDA(ORDA_OP_CREATE, fcb), ORDA_OK);
  ASSERT_EQ(ORDA(ORDA_OP_CLOSE, fcb), ORDA_OK);

  void* shared = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Progress* progress = new (shared) Progress;
  for (auto& d : progress->done) d.store(0);
  std::vector<pid_t> pids;
  for (int n = 0; n < kWorkers; ++n) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) worker(n, dir.path(), progress);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "worker " << pid;
  }

  ::munmap(shared, sizeof(Progress));

  // Every key is found through the index ...
  ASSERT_EQ(ORDA(ORDA_OP_OPEN, fcb), ORDA_OK);
  for (int n = 0; n < kWorkers; ++n) {
    for (int i = 0; i < kKeysPerWorker; ++i) {
      std::string key = key_of(n, i);
      std::snprintf(fcb->KEY, sizeof fcb->KEY, "%s", key.c_str());
      ASSERT_EQ(ORDA(ORDA_OP_READ, fcb), 0) << key;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(fcb->REC_BUF) + 1), key);
    }
  }
  ORDA(ORDA_OP_CLOSE, fcb);
  RELEASE_FCB(fcb);
  reset_primes();

  // ... and held by exactly one record, with REC_COUNT counting them all.
  storecheck::StoreImage image;
  std::string error;
  ASSERT_TRUE(storecheck::read_host_file(dir / "SHARED.CTL", &image.ctl, &error)) << error;
  ASSERT_TRUE(storecheck::read_host_file(dir / "SHARED.IDX", &image.idx, &error)) << error;
  storecheck::RecordLayout layout;
  const uint32_t total = kWorkers * kKeysPerWorker;
  EXPECT_EQ(image.records(layout), total);
  EXPECT_EQ(image.rec_count(), total);
  EXPECT_EQ(image.table_size(), 1021) << "four expansions from 31 slots";
  std::map<std::string, int> seen;
  int switches = 0;  // neighbouring records from different workers
  for (uint32_t r = 1; r <= image.records(layout); ++r) {
    const char* key = reinterpret_cast<const char*>(image.record(layout, r)) + 1;
    ++seen[key];
    if (r > 1 && key[1] != reinterpret_cast<const char*>(image.record(layout, r - 1))[2]) ++switches;
  }
  RecordProperty("worker_switches", switches);
  EXPECT_EQ(seen.size(), total);
  for (const auto& kv : seen) EXPECT_EQ(kv.second, 1) << kv.first;

  Outcome o = run_program(ORDA_BIN, {{"--primes", kPrimesArg, "check", "SHARED"}, "", dir.path(), {}});
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  EXPECT_EQ(o.out, "clean: 400 records (400 live), 400 index entries (0 reclaimed) in 1021 slots, a size of the given table\n");
}

}  // namespace
}  // namespace orda_tool_test
