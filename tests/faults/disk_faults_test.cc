// Disk errors that a power-cut model does not reach: a sync that fails once
// and a delete that is refused. A failed sync is a failed command for the
// rest of the process (the host reports a lost write once, and a second
// sync succeeds over it), so no such command exits 0; each row says what is
// on the disk afterwards, as the next process finds it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "platform/hex.h"
#include "tallydex/run.h"
#include "testsupport/scratch_dir.h"
#include "orda/test_run.h"

namespace {

using dos::faults::Op;
using orda_tool::orda_in_process;

enum class Command { kRun, kAdd, kBatch, kCreate, kReorg, kRecover };

enum class After {
  kOldCatalogue,  // the last complete catalogue is the one before the run
  kNewCatalogue,  // the run's catalogue is complete and kept
  kStoreWhole,    // the store checks clean and holds its record
  kNewStore,      // the created store is there, whole
  kNoStore,       // no file of the store, not even a new one
  kStoreCut,      // the store as the fault found it: its index still cut short
};

struct Row {
  Command command;
  Op call;
  const char* file;  // a part of the host path of the file the failing call is on
  int skip;          // calls on it that go through first
  uint16_t error;
  int code;
  After after;
};

std::string record_for(const std::string& key) {
  std::string r(112, '\0');
  r.replace(1, key.size(), key);
  return to_hex(r);
}

class DiskFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KVPATH", "D:\\KV\\", 1);
    clk::use_virtual();
    dos::faults::clear();
    tree.file("FILES/ONE.TXT", "1");
    tree.file("FILES/TWO.TXT", "2");
    tree.file("FILES/FILES.BBS", "ONE.TXT  first\r\nTWO.TXT  second\r\n");
    tree.file("KV/KVDIR.BBS", "A D:\\FILES\r\n");
  }
  void TearDown() override {
    dos::faults::clear();
    clk::use_real();
    unsetenv("KVPATH");
  }

  int tallydex(std::string* err) {
    const char* args[] = {"tallydex"};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = tallydex::tallydex_main(1, args);
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return code;
  }

  // The names of the last complete catalogue, as orda lists it.
  std::string catalogue() {
    const auto listed = orda_in_process({"catalog", tree / "KV", "--format", "tsv"});
    return listed.out;
  }

  // The command of the row, on a tree or store made beforehand without
  // faults; its exit code and standard error.
  int command(Command c, std::string* err) {
    const std::string store = tree / "S";
    orda_tool::InProcessRun r{0, "", ""};
    switch (c) {
      case Command::kRun:
        return tallydex(err);
      case Command::kAdd:
        r = orda_in_process({"add", store, "NEW"}, record_for("NEW"));
        break;
      case Command::kBatch:
        r = orda_in_process({"batch", store}, "add NEW " + record_for("NEW") + "\n");
        break;
      case Command::kCreate:
        tree.remove("S.CTL");
        tree.remove("S.IDX");
        r = orda_in_process({"create", store});
        break;
      case Command::kReorg:
        r = orda_in_process({"reorg", store});
        break;
      case Command::kRecover:
        tree.file("S.IDX", "");
        r = orda_in_process({"recover", store});
        break;
    }
    *err = r.err;
    return r.code;
  }

  test_support::ScratchDir tree = test_support::ScratchDir::dos_drive('D');
};

TEST_F(DiskFaults, NothingIsAcknowledgedThatAFaultKeptFromTheDisk) {
  const Row rows[] = {
      // The ten new store files, committed at once, and again at close.
      {Command::kRun, Op::Sync, "FILES_0.CTL", 0, dos::kErrWriteFault, 1, After::kOldCatalogue},
      {Command::kRun, Op::Sync, "FILES_3.IDX", 0, dos::kErrWriteFault, 1, After::kOldCatalogue},
      // The run marker's claim, and its last mark (database 4 set aside).
      {Command::kRun, Op::Sync, "TALLYDEX.RUN", 0, dos::kErrWriteFault, 1, After::kOldCatalogue},
      {Command::kRun, Op::Sync, "TALLYDEX.RUN", 5, dos::kErrWriteFault, 1, After::kOldCatalogue},
      // The directory: before the first mark, and at the end, when the
      // marker's removal is no longer sure to outlive a power cut.
      {Command::kRun, Op::SyncDir, "/KV", 0, dos::kErrWriteFault, 1, After::kOldCatalogue},
      {Command::kRun, Op::SyncDir, "/KV", 5, dos::kErrWriteFault, 1, After::kNewCatalogue},
      // The marker cannot be deleted once the catalogue is complete.
      {Command::kRun, Op::Unlink, "TALLYDEX.RUN", 0, dos::kErrAccessDenied, 1, After::kNewCatalogue},
      {Command::kAdd, Op::Sync, "S.CTL", 0, dos::kErrWriteFault, 3, After::kStoreWhole},
      {Command::kAdd, Op::Sync, "S.IDX", 0, dos::kErrWriteFault, 3, After::kStoreWhole},
      {Command::kBatch, Op::Sync, "S.IDX", 0, dos::kErrWriteFault, 3, After::kStoreWhole},
      // The new files before their renames; the directory after them.
      {Command::kCreate, Op::Sync, "S.NCT", 0, dos::kErrWriteFault, 3, After::kNoStore},
      {Command::kCreate, Op::SyncDir, "", 0, dos::kErrWriteFault, 3, After::kNewStore},
      {Command::kReorg, Op::Sync, "S.NDX", 0, dos::kErrWriteFault, 3, After::kStoreWhole},
      {Command::kRecover, Op::Sync, "S.NDX", 0, dos::kErrWriteFault, 3, After::kStoreCut},
  };
  for (const Row& row : rows) {
    const std::string label = std::string(row.file) + " call " + std::to_string(int(row.call)) + " skip " +
                              std::to_string(row.skip);
    // The state before: a complete catalogue of two files and a store with
    // one record; a third file for the run to add.
    for (const char* gone : {"KV/TALLYDEX.RUN", "FILES/THREE.TXT"})
      if (tree.exists(gone)) tree.remove(gone);
    tree.file("FILES/FILES.BBS", "ONE.TXT  first\r\nTWO.TXT  second\r\n");
    std::string err;
    ASSERT_EQ(0, tallydex(&err)) << err;
    tree.file("FILES/THREE.TXT", "3");
    tree.file("FILES/FILES.BBS", "ONE.TXT  first\r\nTWO.TXT  second\r\nTHREE.TXT  third\r\n");
    for (const char* ext : {"S.CTL", "S.IDX"})
      if (tree.exists(ext)) tree.remove(ext);
    ASSERT_EQ(0, orda_in_process({"create", tree / "S"}).code);
    ASSERT_EQ(0, orda_in_process({"add", tree / "S", "OLD"}, record_for("OLD")).code);

    const std::string match = *row.file == '\0' ? tree.path() : row.file;
    dos::faults::fail(row.call, 1, row.error, match.c_str(), row.skip);
    EXPECT_EQ(row.code, command(row.command, &err)) << label << "\n" << err;
    EXPECT_NE(err.find(dos::reason(row.error)), std::string::npos) << label << "\n" << err;
    // What the next process finds.
    dos::faults::clear();
    dos::reset_for_tests();
    switch (row.after) {
      case After::kOldCatalogue:
      case After::kNewCatalogue: {
        const bool kept = row.after == After::kNewCatalogue;
        EXPECT_EQ(kept, catalogue().find("THREE.TXT") != std::string::npos) << label << "\n" << catalogue();
        EXPECT_EQ(0, tallydex(&err)) << label << "\n" << err;
        EXPECT_NE(catalogue().find("THREE.TXT"), std::string::npos) << label;
        EXPECT_FALSE(tree.exists("KV/TALLYDEX.RUN")) << label;
        break;
      }
      case After::kStoreWhole:
        EXPECT_EQ(0, orda_in_process({"get", tree / "S", "OLD"}).code) << label;
        [[fallthrough]];
      case After::kNewStore:
        EXPECT_EQ(0, orda_in_process({"check", tree / "S"}).code) << label;
        break;
      case After::kNoStore:
        for (const char* ext : {"S.CTL", "S.IDX", "S.NCT", "S.NDX"}) EXPECT_FALSE(tree.exists(ext)) << label << ext;
        break;
      case After::kStoreCut: {
        const auto get = orda_in_process({"get", tree / "S", "OLD"});
        EXPECT_EQ(3, get.code) << label;
        EXPECT_NE(get.err.find("orda recover"), std::string::npos) << label << "\n" << get.err;
        EXPECT_EQ(0, orda_in_process({"recover", tree / "S"}).code) << label;
        EXPECT_EQ(0, orda_in_process({"get", tree / "S", "OLD"}).code) << label;
        break;
      }
    }
  }
}

}  // namespace
