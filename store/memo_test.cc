// An unshared store answers from what it keeps in memory; a shared one reads
// its files every time. Run side by side on the same operations, with
// writes that fail now and then, the two must return the same and leave the
// same bytes.
#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "platform/dos/host.h"
#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

class MemoTest : public StoreTest, public ::testing::WithParamInterface<int> {
 public:
  // The store of `dir`, with a small size table so that expansions come
  // often.
  ORDA_FCB* store_in(const std::string& dir, int16_t lan) {
    std::filesystem::create_directory(host(dir));
    ORDA_FCB* fcb = make_fcb();
    std::strcat(fcb->DB_PATH, (dir + "\\").c_str());
    fcb->LAN_FLAG = lan;
    EXPECT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
    return fcb;
  }

  Bytes file(const std::string& dir, const char* ext) const {
    return read_host(host(dir + "/STORE." + ext));
  }
};

TEST_P(MemoTest, UnsharedStoreAgreesWithSharedOneEvenAfterFailedWrites) {
  const uint16_t table[7] = {7, 13, 31, 61, 127, 251, 509};
  set_primes(table);
  BEGIN_PRIME = 7;
  std::mt19937 rng{uint32_t(GetParam())};
  ORDA_FCB* alone = store_in("ALONE", 0);
  ORDA_FCB* shared = store_in("SHARED", 1);
  std::memset(alone->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  std::memset(shared->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  for (int step = 0; step < 600; ++step) {
    std::string key = "M" + std::to_string(rng() % 120) + ".ZIP";
    int what = int(rng() % 100);
    int fault = int(rng() % 12);
    int skip = int(rng() % 4);
    int16_t add_op = rng() % 2 ? ORDA_OP_ADD : ORDA_OP_ADD_SCAN;
    int16_t results[2];
    ORDA_FCB* both[2] = {alone, shared};
    for (int s = 0; s < 2; ++s) {
      ORDA_FCB* fcb = both[s];
      const char* dir = s == 0 ? "ALONE" : "SHARED";
      dos::faults::clear();
      // Both kinds of store make the same writes in the same order, so the
      // same write fails in both.
      if (fault == 0) dos::faults::write_nothing(1, dir, skip);
      if (fault == 1) dos::faults::fail(dos::faults::Op::Write, 1000, dos::kErrWriteFault, dir, skip);
      if (what < 45) {
        results[s] = add(fcb, key.c_str(), add_op);
      } else if (what < 75) {
        results[s] = keyed(fcb, ORDA_OP_READ, key.c_str());
      } else if (what < 88) {
        results[s] = keyed(fcb, ORDA_OP_DELETE, key.c_str());
      } else if (what < 97) {
        results[s] = keyed(fcb, ORDA_OP_UNDELETE, key.c_str());
      } else {
        results[s] = ORDA(ORDA_OP_REORG, fcb);
      }
      dos::faults::clear();
    }
    SCOPED_TRACE("step " + std::to_string(step) + " key " + key);
    ASSERT_EQ(results[1], results[0]);
    ASSERT_EQ(0, std::memcmp(shared->REC_BUF, alone->REC_BUF, 112));
    ASSERT_EQ(file("SHARED", "CTL"), file("ALONE", "CTL"));
    ASSERT_EQ(file("SHARED", "IDX"), file("ALONE", "IDX"));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MemoTest, ::testing::Range(1, 7));

TEST_F(StoreTest, UnsharedStoreProbesWithoutReadingTheIndex) {
  ORDA_FCB* fcb = create_store();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(0, add(fcb, ("K" + std::to_string(i)).c_str()));
  dos::faults::clear();
  // Appends write the record, the key's slot and the header, and read
  // nothing but the records whose CRC matches.
  for (int i = 300; i < 350; ++i) ASSERT_EQ(0, add(fcb, ("K" + std::to_string(i)).c_str()));
  EXPECT_EQ(150, dos::faults::calls(dos::faults::Op::Write));
  EXPECT_GT(5, dos::faults::calls(dos::faults::Op::Read));
  // A store that becomes shared reads its files again.
  fcb->LAN_FLAG = 1;
  dos::faults::clear();
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "K7"));
  EXPECT_LE(2, dos::faults::calls(dos::faults::Op::Read));
}

// Writes of this program that are not the control block's own (the host's
// header, another control block open on the same store) are seen at the
// next operation.
TEST_F(StoreTest, UnsharedStoreSeesOtherWritesOfTheProgram) {
  ORDA_FCB* a = create_store();
  ORDA_FCB* b = make_fcb();
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, b));
  ASSERT_EQ(0, add(a, "ONE"));
  EXPECT_EQ(0, keyed(b, ORDA_OP_READ, "ONE"));
  ASSERT_EQ(0, keyed(b, ORDA_OP_DELETE, "ONE"));
  EXPECT_EQ(1, keyed(a, ORDA_OP_READ, "ONE"));
  ASSERT_EQ(0, add(b, "TWO"));
  EXPECT_EQ(ORDA_FAIL, add(a, "TWO"));
  ASSERT_EQ(0, add(a, "THREE"));
  EXPECT_EQ(3, le16(idx(), 2));
  // A host that writes past the records through the data handle: the next
  // append goes after what it wrote.
  ASSERT_EQ(0, add(b, "FOUR"));
  uint8_t extra[112] = {};
  SEEKFILE(b->DAT_HANDLE, 5 * 112, 0);
  ASSERT_EQ(112, WRITEFILE(b->DAT_HANDLE, extra, 112));
  ASSERT_EQ(0, add(b, "FIVE"));
  EXPECT_EQ(6 * 112, b->DAT_POS);
  EXPECT_EQ(7u * 112, ctl().size());
}

// Whether the process pid has the host file path mapped into memory.
bool mapped_in(pid_t pid, const std::string& file) {
  // The kernel names a mapped file by its path without symbolic links.
  const std::string path = std::filesystem::canonical(file).string();
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) {
      return true;
    }
  }
  return false;
}

// Whether the file system of the directory lets an index be mapped
// writable (not a copy-on-write one): where not, the tests below still
// hold, through plain writes.
bool maps_writable_in(const std::string& dir) {
  struct statfs fs;
  return statfs(dir.c_str(), &fs) == 0 && dos::host::writable_mapping_safe(int64_t(fs.f_type));
}

// The index of an unshared store is the file itself, shared into memory:
// with and without the mapping the same work leaves the same bytes, through
// expansions past three quarters, deletes, reuse and a reorganisation.
TEST_F(StoreTest, MappedIndexLeavesTheBytesOfWrittenOne) {
  const uint16_t table[7] = {31, 61, 127, 251, 509, 1021, 2039};
  set_primes(table);
  BEGIN_PRIME = 31;
  for (bool mapping : {true, false}) {
    const std::string dir = mapping ? "MAPPED" : "WRITTEN";
    SCOPED_TRACE(dir);
    dos::faults::offer_mapping(mapping);
    std::filesystem::create_directory(host(dir));
    ORDA_FCB* fcb = make_fcb();
    std::strcat(fcb->DB_PATH, (dir + "\\").c_str());
    ASSERT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
    for (int i = 0; i < 700; ++i) ASSERT_EQ(0, add(fcb, ("W" + std::to_string(i) + ".ARC").c_str()));
    EXPECT_EQ(mapping && maps_writable_in(host(dir)), mapped_in(getpid(), host(dir + "/STORE.IDX")));
    for (int i = 0; i < 700; i += 9) {
      ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, ("W" + std::to_string(i) + ".ARC").c_str()));
    }
    ASSERT_EQ(0, keyed(fcb, ORDA_OP_UNDELETE, "W9.ARC"));
    ASSERT_EQ(0, add(fcb, "SCAN.ARC", ORDA_OP_ADD_SCAN));
    ASSERT_EQ(0, add(fcb, "W18.ARC"));
    ASSERT_EQ(ORDA_FAIL, add(fcb, "W17.ARC"));
    ASSERT_EQ(0, ORDA(ORDA_OP_REORG, fcb));
    for (int i = 700; i < 1200; ++i) ASSERT_EQ(0, add(fcb, ("W" + std::to_string(i) + ".ARC").c_str()));
    ASSERT_EQ(0, keyed(fcb, ORDA_OP_READ, "W1.ARC"));
    ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  }
  EXPECT_EQ((2039 + 1) * size_t{ORDA_SLOT_SIZE}, read_host(host("MAPPED/STORE.IDX")).size());
  for (const char* name : {"STORE.IDX", "STORE.CTL", "STORE.BAK"}) {
    const std::string n = name;
    EXPECT_EQ(read_host(host("WRITTEN/" + n)), read_host(host("MAPPED/" + n))) << n;
  }
}

// Writes to a mapped index are still the host's writes: the fault double
// refuses the key's slot or the header, and the add undoes what it wrote.
TEST_F(StoreTest, RefusedIndexWriteOfAMappedStoreIsUndone) {
  ORDA_FCB* fcb = create_store();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(0, add(fcb, ("U" + std::to_string(i)).c_str()));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_DELETE, "U3"));
  EXPECT_EQ(maps_writable_in(host(".")), mapped_in(getpid(), host("STORE.IDX")));
  for (const char* key : {"NEW", "U3"}) {  // an append, and a reuse of the deleted record
    for (int skip : {0, 1}) {              // the slot, then the header
      SCOPED_TRACE(std::string(key) + " skip " + std::to_string(skip));
      const Bytes idx_before = idx(), ctl_before = ctl();
      dos::faults::write_nothing(1, "STORE.IDX", skip);
      EXPECT_EQ(ORDA_FAIL, add(fcb, key, ORDA_OP_ADD, 0, 0x11));
      dos::faults::clear();
      EXPECT_EQ(idx_before, idx());
      EXPECT_EQ(ctl_before, ctl());
      EXPECT_EQ(std::string(key) == "U3" ? 1 : ORDA_FAIL, keyed(fcb, ORDA_OP_READ, key));
    }
    ASSERT_EQ(0, add(fcb, key, ORDA_OP_ADD, 0, 0x22));
    ASSERT_EQ(0, keyed(fcb, ORDA_OP_READ, key));
    EXPECT_EQ(0x22, fcb->REC_BUF[100]);
  }
  EXPECT_TRUE(check_problems().empty());
}

// An add that returned is in the files when the process is killed the
// next moment: its index writes went into the shared pages of the file.
TEST_F(StoreTest, AddSurvivesTheKillOfItsProcess) {
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, add(fcb, "BEFORE.ZIP"));
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  int done[2];
  ASSERT_EQ(0, pipe(done));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ORDA_FCB* mine = make_fcb();
    char status = ORDA(ORDA_OP_OPEN, mine) == 0 && add(mine, "KILLED.ZIP", ORDA_OP_ADD, 0, 0x33) == 0;
    if (write(done[1], &status, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(done[1]);
  char status = 0;
  ASSERT_EQ(1, read(done[0], &status, 1));
  close(done[0]);
  EXPECT_EQ(maps_writable_in(host(".")), mapped_in(child, host("STORE.IDX")));
  kill(child, SIGKILL);
  int wstatus = 0;
  ASSERT_EQ(child, waitpid(child, &wstatus, 0));
  ASSERT_TRUE(WIFSIGNALED(wstatus));
  ASSERT_EQ(1, status);
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
  ASSERT_EQ(0, keyed(fcb, ORDA_OP_READ, "KILLED.ZIP"));
  EXPECT_EQ(0x33, fcb->REC_BUF[100]);
  EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "BEFORE.ZIP"));
  EXPECT_EQ(2, le16(idx(), 2));
  EXPECT_TRUE(check_problems().empty());
}

}  // namespace
}  // namespace orda_test
