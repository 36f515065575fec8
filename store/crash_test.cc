// A failure at any step of an index expansion or a reorganisation leaves a
// store that opens and finds every key it held before; a process killed at
// any file-changing call leaves a store that recovery makes sound.
#include "store/test_support.h"

#include <filesystem>
#include <map>
#include <set>

using namespace orda;

namespace orda_test {
namespace {

using dos::faults::Op;

struct Fault {
  Op op;
  uint16_t error;
  const char* name;
};

const Fault kFaults[] = {
    {Op::Open, dos::kErrTooManyOpenFiles, "open"},   {Op::Create, dos::kErrPathNotFound, "create"},
    {Op::Read, dos::kErrReadFault, "read"},          {Op::Write, dos::kErrWriteFault, "write"},
    {Op::Close, dos::kErrInvalidHandle, "close"},    {Op::Seek, dos::kErrInvalidFunction, "seek"},
    {Op::Unlink, dos::kErrAccessDenied, "unlink"},   {Op::Lock, dos::kErrAccessDenied, "lock"},
    {Op::Link, dos::kErrAccessDenied, "link"},       {Op::Replace, dos::kErrAccessDenied, "replace"},
};

class CrashTest : public StoreTest {
 public:
  static std::string key_n(int i) { return "CRASH" + std::to_string(i) + ".LZH"; }

  // Builds the base store in BASE: `appended` keys, every tenth deleted,
  // three more keys that reclaim deleted records through scanning adds, and
  // a backup left by an earlier run.
  void build_base(int appended) {
    int keys = appended + 3;
    std::filesystem::create_directory(host("BASE"));
    ORDA_FCB* fcb = make_fcb();
    std::strcat(fcb->DB_PATH, "BASE\\");
    fcb->LAN_FLAG = 1;
    ASSERT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
    for (int i = 0; i < appended; ++i) ASSERT_EQ(0, add(fcb, key_n(i).c_str()));
    for (int i = 0; i < appended; i += 10) ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, key_n(i).c_str()));
    for (int i = keys - 3; i < keys; ++i) ASSERT_EQ(0, add(fcb, key_n(i).c_str(), ORDA_OP_ADD_SCAN));
    ASSERT_EQ(appended, le16(read_host(host("BASE/STORE.IDX")), 2));
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
    { std::ofstream(host("BASE/STORE.BAK")) << "old backup"; }
    keys_ = keys;
    for (int i = 0; i < keys; ++i) {
      std::string k = key_n(i);
      ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
      expected_.push_back(keyed(fcb, ORDA_OP_READ, k.c_str()));
      ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
    }
  }

  // A copy of the base store in its own directory, opened.
  ORDA_FCB* fresh_copy(const std::string& dir) {
    std::filesystem::copy(host("BASE"), host(dir));
    ORDA_FCB* fcb = make_fcb();
    std::strcat(fcb->DB_PATH, (dir + "\\").c_str());
    fcb->LAN_FLAG = lan_;
    EXPECT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
    return fcb;
  }

  // Every key reads as before, through the control block that met the
  // fault and through a new one; the index is whole and no new index is
  // left about.
  void expect_intact(ORDA_FCB* fcb, const std::string& dir, const std::string& what,
                     bool ndx_may_stay = false) {
    size_t size = std::filesystem::file_size(host(dir + "/STORE.IDX"));
    EXPECT_TRUE(size == 3024 || size == 12108) << what << ": index of " << size << " bytes";
    if (!ndx_may_stay) {
      EXPECT_FALSE(exists(dir + "/STORE.NDX")) << what;
    }
    ORDA_FCB* again = make_fcb();
    std::strcat(again->DB_PATH, (dir + "\\").c_str());
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, again)) << what;
    for (ORDA_FCB* f : {fcb, again}) {
      for (int i = 0; i < keys_; ++i) {
        ASSERT_EQ(expected_[i], keyed(f, ORDA_OP_READ, key_n(i).c_str())) << what << ": " << key_n(i);
      }
    }
    ORDA(ORDA_OP_CLOSE, again);
  }

  // Runs `step` on a fresh copy with each kind of fault at each of its
  // calls in turn. A fault stays until the step is over, except for a
  // refused lock: a region that cannot be unlocked stays locked until its
  // handle closes, which is not what this test is about.
  template <typename Step>
  void at_every_call(Step step, size_t index_after) {
    // A clean run counts the calls.
    ORDA_FCB* clean = fresh_copy("CLEAN");
    dos::faults::clear();
    step(clean);
    int counts[sizeof kFaults / sizeof kFaults[0]];
    for (size_t f = 0; f < std::size(kFaults); ++f) counts[f] = dos::faults::calls(kFaults[f].op);
    dos::faults::clear();
    ASSERT_EQ(index_after, std::filesystem::file_size(host("CLEAN/STORE.IDX")));
    ASSERT_EQ(0, clean->swap_error);
    expect_intact(clean, "CLEAN", "clean run");

    int run = 0;
    for (size_t f = 0; f < std::size(kFaults); ++f) {
      for (int skip = 0; skip < counts[f]; ++skip) {
        std::string dir = "RUN" + std::to_string(run++);
        ORDA_FCB* fcb = fresh_copy(dir);
        dos::faults::clear();
        int times = kFaults[f].op == Op::Lock ? 1 : 1000;
        dos::faults::fail(kFaults[f].op, times, kFaults[f].error, nullptr, skip);
        testing::internal::CaptureStdout();
        step(fcb);
        testing::internal::GetCapturedStdout();
        dos::faults::clear();
        // With every delete refused, a new index that was not swapped in
        // cannot be removed either; it is harmless (the next one is created
        // over it), so only the index is checked then.
        bool ndx_may_stay = kFaults[f].op == Op::Unlink;
        expect_intact(fcb, dir, std::string(kFaults[f].name) + " #" + std::to_string(skip), ndx_may_stay);
        ORDA(ORDA_OP_CLOSE, fcb);
        if (HasFatalFailure()) return;
      }
    }
    // An unshared store takes no locks and reads its index once.
    EXPECT_GT(run, lan_ != 0 ? 10 : 5);
  }

  int keys_ = 0;
  std::vector<int16_t> expected_;
  int16_t lan_ = 1;  // the copies' LAN_FLAG
};

TEST_F(CrashTest, FaultAtEveryStepOfAnExpansion) {
  build_base(377);
  at_every_call([](ORDA_FCB* fcb) { add(fcb, "GROWS.LZH"); }, 12108);
}

TEST_F(CrashTest, FaultAtEveryStepOfAReorganisation) {
  build_base(300);
  at_every_call([](ORDA_FCB* fcb) { ORDA(ORDA_OP_REORG, fcb); }, 3024);
}

// An unshared store works from the index it keeps in memory: after a fault
// that memory must still agree with the files.
TEST_F(CrashTest, UnsharedStoreSurvivesAFaultAtEveryStepOfAnExpansion) {
  lan_ = 0;
  build_base(377);
  at_every_call([](ORDA_FCB* fcb) { add(fcb, "GROWS.LZH"); }, 12108);
}

TEST_F(CrashTest, UnsharedStoreSurvivesAFaultAtEveryStepOfAReorganisation) {
  lan_ = 0;
  build_base(300);
  at_every_call([](ORDA_FCB* fcb) { ORDA(ORDA_OP_REORG, fcb); }, 3024);
}

TEST_F(CrashTest, SwapThatCannotKeepABackupKeepsTheOldIndex) {
  build_base(377);
  ORDA_FCB* fcb = fresh_copy("RO");
  // A read-only backup cannot be deleted, so the old index cannot take its
  // name: the swap is given up before it starts.
  std::filesystem::permissions(host("RO/STORE.BAK"), std::filesystem::perms::owner_read);
  testing::internal::CaptureStdout();
  ASSERT_EQ(0, add(fcb, "GROWS.LZH"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(dos::kErrFileExists, fcb->swap_error);
  EXPECT_EQ(3024u, std::filesystem::file_size(host("RO/STORE.IDX")));
  expect_intact(fcb, "RO", "read-only backup");
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "GROWS.LZH"));
  // Once the backup can go, the next add grows the index.
  std::filesystem::permissions(host("RO/STORE.BAK"), std::filesystem::perms::owner_all);
  ASSERT_EQ(0, add(fcb, "NEXT.LZH"));
  EXPECT_EQ(0, fcb->swap_error);
  EXPECT_EQ(12108u, std::filesystem::file_size(host("RO/STORE.IDX")));
  expect_intact(fcb, "RO", "after the backup went");
}

TEST_F(CrashTest, BackupLeftAsASecondNameOfTheIndexIsHarmless) {
  // A run that stopped between giving the index its backup name and
  // replacing it leaves the backup as a second name of the index.
  build_base(377);
  std::filesystem::remove(host("BASE/STORE.BAK"));
  std::filesystem::create_hard_link(host("BASE/STORE.IDX"), host("BASE/STORE.BAK"));
  ORDA_FCB* fcb = fresh_copy("LINKED");
  std::filesystem::remove(host("LINKED/STORE.BAK"));
  std::filesystem::create_hard_link(host("LINKED/STORE.IDX"), host("LINKED/STORE.BAK"));
  ASSERT_EQ(0, add(fcb, "GROWS.LZH"));
  EXPECT_EQ(12108u, std::filesystem::file_size(host("LINKED/STORE.IDX")));
  EXPECT_EQ(3024u, std::filesystem::file_size(host("LINKED/STORE.BAK")));
  expect_intact(fcb, "LINKED", "linked backup");
}

// A workload stopped dead at each of its file-changing calls in turn: the
// files as the next process finds them always hold an index, recovery
// makes them sound by the tool's independent check, and every operation
// that reported success holds.
enum class KeyState { Live, Deleted, Absent };

struct WorkStep {
  int16_t op;
  std::string key;
};

class StoppedWorkloadTest : public StoreTest {
 public:
  static std::vector<WorkStep> workload() {
    std::vector<WorkStep> steps;
    for (int i = 0; i < 12; ++i) steps.push_back({ORDA_OP_ADD, "W" + std::to_string(i) + ".ARJ"});
    for (int i : {1, 3, 5, 7}) steps.push_back({ORDA_OP_DELETE, "W" + std::to_string(i) + ".ARJ"});
    steps.push_back({ORDA_OP_UNDELETE, "W3.ARJ"});
    for (int i = 0; i < 2; ++i) steps.push_back({ORDA_OP_ADD_SCAN, "S" + std::to_string(i) + ".ARJ"});
    steps.push_back({ORDA_OP_REORG, ""});
    for (int i = 12; i < 16; ++i) steps.push_back({ORDA_OP_ADD, "W" + std::to_string(i) + ".ARJ"});
    return steps;
  }

  // Runs the workload on a fresh store in dir, stopped after `after`
  // file-changing calls (-1: not stopped). Fills `allowed` with the states
  // each key may read as afterwards; returns the calls the run made.
  int run(const std::string& dir, int lan, int after, std::map<std::string, std::set<KeyState>>* allowed) {
    std::filesystem::create_directory(host(dir));
    ORDA_FCB* fcb = make_fcb();
    std::strcat(fcb->DB_PATH, (dir + "\\").c_str());
    fcb->LAN_FLAG = int16_t(lan);
    EXPECT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
    dos::faults::clear();
    dos::faults::stop_after(after);
    for (const WorkStep& step : workload()) {
      std::set<KeyState> before = allowed->count(step.key) ? (*allowed)[step.key] : std::set<KeyState>{KeyState::Absent};
      int16_t r = step.op == ORDA_OP_REORG ? ORDA(ORDA_OP_REORG, fcb)
                  : step.op == ORDA_OP_DELETE || step.op == ORDA_OP_UNDELETE
                      ? keyed(fcb, step.op, step.key.c_str())
                      : add(fcb, step.key.c_str(), step.op);
      KeyState target = step.op == ORDA_OP_DELETE ? KeyState::Deleted : KeyState::Live;
      if (step.op != ORDA_OP_REORG) {
        std::set<KeyState> now{target};
        // An operation that failed may have gone through in part.
        if (r != ORDA_OK) now.insert(before.begin(), before.end());
        (*allowed)[step.key] = now;
      }
      if (r != ORDA_OK) break;
    }
    // A deleted key's record may have gone to a scanning add.
    for (auto& [key, states] : *allowed) {
      if (states.count(KeyState::Deleted)) states.insert(KeyState::Absent);
    }
    int calls = dos::faults::changes();
    // The process is gone: its handles with it.
    fcb->OPEN_FLAG = 0;
    dos::faults::clear();
    dos::reset_for_tests();
    return calls;
  }

  void expect_recovered(const std::string& dir, const std::map<std::string, std::set<KeyState>>& allowed,
                        const std::string& what) {
    ASSERT_TRUE(exists(dir + "/STORE.IDX")) << what << ": no index";
    ORDA_FCB* fcb = make_fcb();
    std::strcat(fcb->DB_PATH, (dir + "\\").c_str());
    ASSERT_EQ(ORDA_OK, recover_store(fcb, nullptr, nullptr)) << what;
    EXPECT_EQ(std::vector<std::string>{}, check_problems(dir + "/STORE")) << what;
    ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb)) << what;
    for (const auto& [key, states] : allowed) {
      int16_t r = keyed(fcb, ORDA_OP_READ, key.c_str());
      KeyState got = r == 0 ? KeyState::Live : r == 1 ? KeyState::Deleted : KeyState::Absent;
      EXPECT_TRUE(states.count(got)) << what << ": " << key << " reads as " << r;
    }
    ORDA(ORDA_OP_CLOSE, fcb);
  }
};

TEST_F(StoppedWorkloadTest, EveryStopPointRecoversWithEveryAcknowledgedOperation) {
  const uint16_t table[7] = {7, 13, 31, 61, 127, 251, 509};
  set_primes(table);
  BEGIN_PRIME = 7;
  for (int lan : {0, 1}) {
    std::map<std::string, std::set<KeyState>> clean;
    std::string base = "CLEAN" + std::to_string(lan);
    int calls = run(base, lan, -1, &clean);
    expect_recovered(base, clean, "clean run");
    // The clean run grew the index twice and reorganised it.
    ASSERT_GT(calls, 60);
    for (int after = 0; after < calls; ++after) {
      std::map<std::string, std::set<KeyState>> allowed;
      std::string dir = "STOP" + std::to_string(lan) + "_" + std::to_string(after);
      testing::internal::CaptureStdout();
      run(dir, lan, after, &allowed);
      testing::internal::GetCapturedStdout();
      expect_recovered(dir, allowed, "LAN " + std::to_string(lan) + ", stopped after " + std::to_string(after));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace orda_test
