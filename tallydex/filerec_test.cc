#include "tallydex/filerec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/bytes.h"
#include "tallydex/dcache.h"
#include "testsupport/faults.h"
#include "testsupport/check_values.h"
#include "testsupport/scratch_dir.h"

using namespace orda;
using namespace tallydex;

namespace {

TEST(FnHash, CheckValues) {
  for (const auto& c : check_values::kNameCrc32s) {
    EXPECT_EQ(c.database, FN_HASH(c.name)) << c.name;
    EXPECT_EQ(uint16_t(c.reg >> 16), CRC_REG_HI) << c.name;
    EXPECT_EQ(uint16_t(c.reg), CRC_REG_LO) << c.name;
  }
  // Only the base name counts.
  EXPECT_EQ(4, FN_HASH("ABC.ZIP"));
  EXPECT_EQ(4, FN_HASH("ABC.TXT"));
  EXPECT_EQ(2, FN_HASH(".ZIP"));
}

class AddOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::use_virtual();
    dos::faults::clear();
    tree.dir("KV");
    reset_add_outcomes();
  }
  void TearDown() override {
    for (ORDA_FCB* block : blocks) {
      ORDA(ORDA_OP_CLOSE, block);
      RELEASE_FCB(block);
    }
    dos::faults::clear();
    reset_primes();
    clk::use_real();
  }

  // A database as the run makes it, starting at `slots` index slots.
  ORDA_FCB* create(const char* name, uint16_t slots) {
    BEGIN_PRIME = slots;
    ORDA_FCB* block = ALLOCATE_FCB();
    blocks.push_back(block);
    block->REC_LEN = FILE_REC_LEN;
    block->KEY_OFFSET = REC_FILE_NAME;
    strcpy(block->DB_PATH, "D:\\KV\\");
    strcpy(block->DB_NAME, name);
    EXPECT_EQ(0, ORDA(ORDA_OP_CREATE, block));
    return block;
  }

  // Adds the next file name's record; the store's result.
  int16_t add_next(ORDA_FCB* block) {
    memset(block->REC_BUF, 0, FILE_REC_LEN);
    snprintf(reinterpret_cast<char*>(block->REC_BUF + REC_FILE_NAME), 13, "F%d.ZIP", next++);
    return add_record(block, &count);
  }

  test_support::ScratchDir tree = test_support::ScratchDir::dos_drive('D');
  std::vector<ORDA_FCB*> blocks;
  uint32_t count = 0;
  int next = 0;
};

// A database whose index could not grow once (its new index could not be
// created) and a database at its largest size: the failed growth ends
// nothing, and the full database is reported once while the run goes on.
TEST_F(AddOutcomeTest, AFullDatabaseCarriesOnAfterAGrowthThatFailedElsewhere) {
  const uint16_t table[7] = {5, 7, 11, 13, 17, 19, 23};
  set_primes(table);
  ORDA_FCB* full = create("FILES_0", 23);
  ORDA_FCB* grows = create("FILES_1", 5);
  for (int i = 0; i < 23; ++i) ASSERT_EQ(0, add_next(full)) << i;
  dos::faults::fail(dos::faults::Op::Create, 1000, dos::kErrPathNotFound, "FILES_1.NDX");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, add_next(grows)) << i;
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(0, grows->fail_reason);
  ASSERT_EQ(dos::kErrPathNotFound, grows->swap_error);
  ASSERT_EQ((5u + 1) * 6, tree.contents("KV/FILES_1.IDX").size());
  dos::faults::clear();

  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(0, add_next(full));
    EXPECT_EQ(Refusal::kFull, refusal_of(0, full));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("FILES_0.CTL is full")) << err;
  EXPECT_EQ(err.find("is full"), err.rfind("is full")) << err;
  EXPECT_EQ(std::string::npos, err.find("the run ends here")) << err;
  EXPECT_EQ(0, add_next(grows));
}

// Once every slot of a database at its largest index is taken, a name it
// holds is still refused as a duplicate (in any letter case) and a new one
// as full, whether the store is asked or not, and neither refusal changes
// its files.
TEST_F(AddOutcomeTest, AFullDatabaseStillTellsDuplicatesFromNewNames) {
  const uint16_t table[7] = {5, 7, 11, 13, 17, 19, 23};
  set_primes(table);
  ORDA_FCB* full = create("FILES_0", 23);
  for (int i = 0; i < 23; ++i) ASSERT_EQ(0, add_next(full)) << i;
  auto add_named = [&](const char* name) {
    memset(full->REC_BUF, 0, FILE_REC_LEN);
    strcpy(reinterpret_cast<char*>(full->REC_BUF + REC_FILE_NAME), name);
    return add_record(full, &count);
  };
  const std::string data = tree.contents("KV/FILES_0.CTL");
  const std::string index = tree.contents("KV/FILES_0.IDX");
  testing::internal::CaptureStderr();
  const struct {
    const char* name;
    Refusal refusal;
  } cases[] = {{"NEW1.ZIP", Refusal::kFull}, {"F3.ZIP", Refusal::kDuplicate}, {"NEW2.ZIP", Refusal::kFull},
               {"f7.zip", Refusal::kDuplicate}, {"F22.ZIP", Refusal::kDuplicate}, {"F23.ZIP", Refusal::kFull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(0, add_named(c.name));
    EXPECT_EQ(c.refusal, refusal_of(0, full));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(23u + 6, count);
  EXPECT_EQ(data, tree.contents("KV/FILES_0.CTL"));
  EXPECT_EQ(index, tree.contents("KV/FILES_0.IDX"));

  // A database that took a record marked deleted (as one carried over from
  // an old database may be) gives that record's place to a new name when
  // full.
  ORDA_FCB* with_deleted = create("FILES_1", 23);
  for (int i = 0; i < 22; ++i) ASSERT_EQ(0, add_next(with_deleted)) << i;
  memset(with_deleted->REC_BUF, 0, FILE_REC_LEN);
  with_deleted->REC_BUF[REC_DELETED] = 1;
  strcpy(reinterpret_cast<char*>(with_deleted->REC_BUF + REC_FILE_NAME), "GONE.ZIP");
  ASSERT_EQ(0, add_record(with_deleted, &count));
  memset(with_deleted->REC_BUF, 0, FILE_REC_LEN);
  strcpy(reinterpret_cast<char*>(with_deleted->REC_BUF + REC_FILE_NAME), "NEW3.ZIP");
  EXPECT_EQ(0, add_record(with_deleted, &count));
}

// One listed file's add: the run goes on after the add, after a duplicate
// (counted and shown on the console) and after a full store; it ends at a
// failure of the store, reported on standard error.
TEST_F(AddOutcomeTest, OnlyAFailureOfTheStoreEndsTheRun) {
  struct Case {
    const char* name;
    std::function<void(ORDA_FCB*)> arrange;
    bool carries_on;
    const char* console;     // on standard output, or ""
    const char* diagnostic;  // on standard error, or "" for nothing there
  };
  auto add_a = [this](ORDA_FCB* block) {
    memset(block->REC_BUF, 0, FILE_REC_LEN);
    strcpy(reinterpret_cast<char*>(block->REC_BUF + REC_FILE_NAME), "A.ZIP");
    ASSERT_EQ(0, add_record(block, &count));
  };
  const Case cases[] = {
      {"added", [](ORDA_FCB*) {}, true, "", ""},
      {"duplicate", add_a, true, "possible duplicate", ""},
      {"locked",
       [](ORDA_FCB* block) {
         block->LAN_FLAG = 1;
         dos::faults::fail(dos::faults::Op::Lock, 1000, dos::kErrAccessDenied);
       },
       false, "", "locked by another program"},
      {"disk full", [](ORDA_FCB*) { dos::faults::write_nothing(1000, "FILES_"); }, false, "",
       "No space left on device"},
  };
  tree.file("FILES/A.ZIP", "a file");
  FD_ENTRY entry = {};
  strcpy(entry.DIR_PATH, "D:\\FILES\\");
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::faults::clear();
    ORDA_FCB* block = create(("FILES_" + std::to_string(made++)).c_str(), 503);
    ORDA_FCB* const dbs[kDatabases] = {block, block, block, block, block};
    uint32_t counts[kDatabases] = {};
    c.arrange(block);
    const int32_t duplicates = DUP_FILE_COUNT;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool carried_on = ADD_TALLYDEX("A.ZIP", &entry, dbs, "A.ZIP", counts, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.carries_on, carried_on);
    if (*c.console != '\0') {
      EXPECT_NE(std::string::npos, out.find(c.console)) << out;
    }
    EXPECT_EQ(*c.console != '\0', DUP_FILE_COUNT == duplicates + 1);
    if (*c.diagnostic == '\0') {
      EXPECT_EQ("", err);
    } else {
      EXPECT_NE(std::string::npos, err.find(c.diagnostic)) << err;
      EXPECT_NE(std::string::npos, err.find("the run ends here")) << err;
    }
    dos::faults::clear();
  }
}

// A listed name that the directory cache lacks. Where the cache holds the
// whole directory it answers "not there" itself; where the directory has
// more files than the cache holds (1,630), the name is opened. Both give the
// same record, or the same line, for each kind of name.
TEST_F(AddOutcomeTest, AWholeCacheAnswersMissingNamesAsAnOpenWould) {
  struct Case {
    const char* listed;
    const char* host;  // the file on the host, or nullptr; a trailing '/' is a directory
    const char* line;
    bool added;
  };
  const Case cases[] = {
      {"PLAIN.ZIP", "PLAIN.ZIP", "PLAIN.ZIP     a file", true},
      {"LOWER.ZIP", "lower.zip", "LOWER.ZIP     its host name in lower case", true},
      {"MIXED.ZIP", "MiXeD.Zip", "MIXED.ZIP     its host name in mixed case", true},
      {"GONE.ZIP", nullptr, "GONE.ZIP      no file", false},
      {"MARKED.ZIP", nullptr, "MARKED.ZIP     123456            07-15-93*", true},
      {"SUBDIR", "subdir/", "SUBDIR        a directory of that name", false},
      {"TWELVELETTER", "twelveletter", "TWELVELETTER  no 8.3 name: the search leaves it out", true},
  };
  // SMALL is held whole; in BIG the fillers, found first, fill the cache.
  for (const char* dir : {"SMALL", "BIG"}) {
    tree.dir(dir);
    for (const Case& c : cases) {
      if (c.host == nullptr) continue;
      const std::string host = std::string(dir) + "/" + c.host;
      if (host.back() == '/') {
        tree.dir(host.substr(0, host.size() - 1));
      } else {
        tree.file(host, std::string(static_cast<size_t>(strlen(c.listed)), 'x'));
        tree.touch(host, 1993, 1, 1);
      }
    }
  }
  for (int i = 0; i < kDcacheSize + 20; ++i) tree.file("BIG/A" + std::to_string(i) + ".DAT");

  std::vector<std::string> outcomes[2];
  for (int d = 0; d < 2; ++d) {
    const char* dir = d == 0 ? "SMALL" : "BIG";
    ORDA_FCB* db[kDatabases];
    for (int n = 0; n < kDatabases; ++n)
      db[n] = create((std::string(dir).substr(0, 1) + std::to_string(n)).c_str(), 503);
    FD_ENTRY entry{};
    snprintf(entry.DIR_PATH, sizeof entry.DIR_PATH, "D:\\%s\\", dir);
    PRE_LOAD_DCACHE(entry.DIR_PATH);
    EXPECT_EQ(d == 0, dcache_complete_for(entry.DIR_PATH)) << dir;
    EXPECT_FALSE(dcache_complete_for("D:\\ELSEWHERE\\"));
    uint32_t counts[kDatabases] = {};
    for (const Case& c : cases) {
      char line[80];
      snprintf(line, sizeof line, "%s", c.line);
      testing::internal::CaptureStdout();
      ASSERT_TRUE(ADD_TALLYDEX(c.listed, &entry, db, line, counts, 0, 0));
      fflush(stdout);
      std::string out = testing::internal::GetCapturedStdout();
      const size_t at = out.find(dir);
      if (at != std::string::npos) out.replace(at, strlen(dir), "DIR");
      const uint8_t* rec = db[FN_HASH(c.listed)]->REC_BUF;
      const uint32_t added = counts[FN_HASH(c.listed)];
      EXPECT_EQ(c.added ? 1u : 0u, added) << dir << " " << c.listed << out;
      EXPECT_EQ(c.added, out.empty()) << dir << " " << c.listed << out;
      char outcome[160];
      snprintf(outcome, sizeof outcome, "%s %u %s size %u origin %u date %u-%u-%u", c.listed, added,
               out.c_str(), le::get32(rec + REC_FILE_SIZE), rec[REC_ORIGIN], rec[REC_FILE_MONTH],
               rec[REC_FILE_DAY], le::get16(rec + REC_FILE_YEAR));
      outcomes[d].push_back(added != 0 ? outcome : c.listed + (" " + out));
      counts[FN_HASH(c.listed)] = 0;
    }
  }
  EXPECT_EQ(outcomes[1], outcomes[0]);
  EXPECT_NE(std::string::npos, outcomes[0][3].find("Unable to locate: D:\\DIR\\GONE.ZIP"))
      << outcomes[0][3];
}

}  // namespace
