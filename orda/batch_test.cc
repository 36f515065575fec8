// orda batch run in-process over the fault-injecting host: groups of lines
// with held writes end with the lines and files of one line at a time, and a
// group whose writes fail prints no status for them.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "platform/hex.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"
#include "orda/command.h"
#include "orda/commands.h"
#include "orda/test_run.h"

namespace orda_tool {
namespace {

std::string batch_record_hex(const std::string& key) {
  std::string r(112, '\0');
  r.replace(1, key.size(), key);
  return to_hex(r);
}

std::string batch_add(const std::string& key) { return "add " + key + " " + batch_record_hex(key) + "\n"; }

class BatchGroups : public ::testing::Test {
 protected:
  BatchGroups() { clk::use_virtual(); }
  ~BatchGroups() override {
    dos::faults::clear();
    clk::use_real();
  }
  std::string store(const std::string& name) const { return dir_ / name; }
  std::string file(const std::string& name) const { return test_support::read_file(dir_ / name); }

  test_support::ScratchDir dir_;
};

TEST_F(BatchGroups, HeldWritesEndAsOneLineAtATime) {
  // More lines than one group holds; reads, deletes and undeletes of keys
  // the same group added; duplicates; growth, a scanning add and a reorg.
  std::string script;
  for (int i = 0; i < 1300; ++i) {
    const std::string key = "K" + std::to_string(i) + ".ZIP";
    script += batch_add(key);
    if (i % 5 == 0) script += "get " + key + "\ndelete " + key + "\nget " + key + "\n" + batch_add(key);
    if (i % 10 == 0) script += "undelete " + key + "\n" + batch_add(key);
    if (i == 700) script += "add3 SCAN.ZIP " + batch_add("SCAN.ZIP").substr(13) + "reorg\nget scan.zip\n";
  }
  auto run = [&](const std::string& name, bool hold) {
    EXPECT_EQ(orda_in_process({"create", store(name)}).code, 0);
    dos::faults::clear();
    RunSwitches switches;
    switches.batch_holds_writes = hold;
    InProcessRun r = orda_in_process({"batch", store(name)}, script, switches);
    return std::make_pair(r, dos::faults::calls(dos::faults::Op::Write));
  };
  auto [alone, alone_writes] = run("ALONE", false);
  auto [grouped, grouped_writes] = run("GROUPED", true);
  EXPECT_EQ(grouped.code, 0) << grouped.err;
  EXPECT_EQ(grouped.out, alone.out);
  EXPECT_NE(grouped.out.find("\n-1\n"), std::string::npos) << "a refused duplicate";
  for (const char* ext : {".CTL", ".IDX", ".BAK"}) {
    EXPECT_EQ(file(std::string("GROUPED") + ext), file(std::string("ALONE") + ext)) << ext;
  }
  EXPECT_LT(grouped_writes * 20, alone_writes) << "the writes went out in groups";
}

// A full disk under a group's held writes: the reads before the group's
// first change are answered, then the run fails without a status for any
// line from that change on, and says which lines those are.
TEST_F(BatchGroups, FailedWritesOfAGroupPrintNoStatusForThem) {
  struct Case {
    const char* file;  // the file whose writes find the disk full
    int adds;          // adds in the group; 700 fill the held data, whose
                       // write then fails before the group ends
  };
  int n = 0;
  for (const Case& c : {Case{"CTL", 3}, Case{"IDX", 3}, Case{"CTL", 700}}) {
    SCOPED_TRACE(std::string(c.file) + ", " + std::to_string(c.adds) + " adds");
    const std::string name = "S" + std::to_string(++n);
    ASSERT_EQ(orda_in_process({"create", store(name)}).code, 0);
    ASSERT_EQ(orda_in_process({"batch", store(name)}, batch_add("OLD.ZIP")).out, "0\n");
    const std::string old_ctl = file(name + ".CTL"), old_idx = file(name + ".IDX");

    std::string script = "get OLD.ZIP\n" + batch_add("N0.ZIP") + "get N0.ZIP\n";
    for (int i = 1; i < c.adds; ++i) script += batch_add("N" + std::to_string(i) + ".ZIP");
    dos::faults::write_nothing(100000, (name + "." + c.file).c_str());
    InProcessRun r = orda_in_process({"batch", store(name)}, script);
    dos::faults::clear();

    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "0 " + to_hex(old_ctl.substr(112, 112)) + "\n");
    EXPECT_NE(r.err.find("orda: lines 2 to " + std::to_string(c.adds + 2) + " unconfirmed: cannot write " +
                         store(name) + ": No space left on device"),
              std::string::npos)
        << r.err;
    // What did reach the files stays unconfirmed; the index is the old one.
    EXPECT_EQ(file(name + ".IDX"), old_idx);
    if (std::string(c.file) == "CTL") {
      EXPECT_EQ(file(name + ".CTL"), old_ctl);
    }
  }
}

// A refusal for another reason than a missing or duplicate key: the status
// line names the reason after the code, standard error explains each reason
// once (with the store's host path and the system's wording), and the run
// exits 3, answering every line. A duplicate and a missing key stay "-1".
TEST_F(BatchGroups, RefusalsForAReasonSaySoOnTheirLine) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    void (*fault)(const std::string& store);
    const char* out;  // for the script below
    const char* err;  // the one line standard error holds
  };
  // Adds A.ZIP, then (under the fault) B.ZIP, a duplicate of A.ZIP, C.ZIP,
  // a missing key and A.ZIP; then a rebuild of the index.
  const std::string script = batch_add("A.ZIP") + batch_add("B.ZIP") + batch_add("A.ZIP") + batch_add("C.ZIP") +
                             "get NONE.ZIP\nget A.ZIP\nreorg\n";
  const Case cases[] = {
      {"disk full",
       {"--lan"},
       [](const std::string& st) { dos::faults::write_nothing(1000, (st + ".CTL").c_str(), 1); },
       "0\n-1 disk-full\n-1\n-1 disk-full\n-1\n0 A\n0\n",
       "orda: line 2: cannot add to S: No space left on device\n"},
      {"index writes refused",
       {"--lan"},
       [](const std::string& st) {
         dos::faults::fail(dos::faults::Op::Write, 1000, dos::kErrAccessDenied, (st + ".IDX").c_str(), 2);
       },
       "0\n-1 denied\n-1\n-1 denied\n-1\n0 A\n0\n",
       "orda: line 2: cannot add to S: Permission denied\n"},
      {"lock not granted",
       {"--lan"},
       [](const std::string& st) {
         dos::faults::fail(dos::faults::Op::Lock, 100000, dos::kErrLockViolation, (st + ".CTL").c_str());
       },
       "-1 locked\n-1 locked\n-1 locked\n-1 locked\n-1 locked\n-1 locked\n-1 locked\n",
       "orda: line 1: cannot add to S: locked by another program\n"},
      {"reads fail",
       {"--lan"},
       [](const std::string& st) {
         dos::faults::fail(dos::faults::Op::Read, 100000, dos::kErrReadFault, (st + ".IDX").c_str(), 2);
       },
       "0\n-1 io\n-1 io\n-1 io\n-1 io\n-1 io\n0 io\n",
       "orda: line 2: cannot add to S: Input/output error\n"},
      {"new index refused",
       {},
       [](const std::string& st) {
         dos::faults::fail(dos::faults::Op::Create, 100, dos::kErrAccessDenied, (st + ".NDX").c_str());
       },
       "0\n0\n-1\n0\n-1\n0 A\n0 denied\n",
       "orda: line 7: cannot rebuild the index of S: Permission denied; the old index is kept\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "S" + std::to_string(++n);
    ASSERT_EQ(orda_in_process({"create", store(name)}).code, 0);
    dos::faults::clear();
    c.fault(store(name));
    std::vector<std::string> words = c.options;
    words.push_back("batch");
    words.push_back(store(name));
    InProcessRun r = orda_in_process(words, script);
    dos::faults::clear();
    std::string out = c.out, err = c.err;
    if (size_t a = out.find("0 A\n"); a != std::string::npos) out.replace(a, 4, "0 " + batch_record_hex("A.ZIP") + "\n");
    err.replace(err.find(" S: "), 4, " " + store(name) + ": ");
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.code, 3);
  }
}

// A table that cannot take another key answers "-1 full" for each, on an
// unshared store as on a shared one.
TEST_F(BatchGroups, AFullTableSaysFull) {
  const std::string primes = "7,11,13,17,19,23,29";
  for (bool lan : {false, true}) {
    const std::string name = lan ? "SHARED" : "ALONE";
    ASSERT_EQ(orda_in_process({"create", store(name), "--slots", "29", "--primes", primes}).code, 0);
    std::string script, out;
    for (int i = 0; i < 31; ++i) {
      script += batch_add("K" + std::to_string(i));
      out += i < 29 ? "0\n" : "-1 full\n";
    }
    std::vector<std::string> words = {"batch", store(name), "--primes", primes};
    if (lan) words.push_back("--lan");
    InProcessRun r = orda_in_process(words, script);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "orda: line 30: cannot add to " + store(name) +
                         ": the store is full (no index slot or record number left for the key)\n");
    EXPECT_EQ(r.code, 3);
  }
}

}  // namespace
}  // namespace orda_tool
