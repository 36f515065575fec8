/*
 * Drives create, open and close of a store through ORDA, checking both the returned codes and the
 * files left on the host. A store is an index (.IDX) paired with a data file (.CTL), and a
 * successful create leaves it open on the same FCB, so it must be closed before that FCB can open
 * it again. Failures come either from files placed or removed on the host or from dos::faults,
 * whose call counts run on until cleared; hence the clear before each counted step.
 */
#include <sys/stat.h>

#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

using CreateTest = StoreTest;

TEST_F(CreateTest, FreshStoreIsAZeroIndexAndAZeroHeaderRecord) {
  ORDA_FCB* fcb = create_store();
  EXPECT_EQ(1, fcb->OPEN_FLAG);
  EXPECT_EQ(Bytes(3024, 0), idx());
  EXPECT_EQ(Bytes(112, 0), ctl());
  EXPECT_EQ(dos_dir() + "STORE.CTL", DAT_FILE);
  EXPECT_EQ(dos_dir() + "STORE.IDX", IDX_FILE);
}

// Both sizes are (begin + 1) * 6: 504 * 6 = 3024 bytes take two writes, 2048 and then 976, while
// 314 * 6 = 1884 fit in one.
TEST_F(CreateTest, EmptyIndexIsWrittenInBlocksOf2048) {
  struct Case {
    uint16_t begin;
    int index_writes;
    size_t bytes;
  } cases[] = {{503, 2, 3024}, {313, 1, 1884}};
  for (const Case& c : cases) {
    // Must be set before the create, which sizes the index from it.
    BEGIN_PRIME = c.begin;
    dos::faults::clear();
    std::string name = "S" + std::to_string(c.begin);
    ORDA_FCB* fcb = create_store(name.c_str());
    // The extra write is the data file's zero header record.
    EXPECT_EQ(c.index_writes + 1, dos::faults::calls(dos::faults::Op::Write)) << c.begin;
    EXPECT_EQ(Bytes(c.bytes, 0), read_host(host(name + ".IDX")));
    EXPECT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  }
}

// A backslash is added only to a path of two or more characters that does not already end in one:
// "A" stays as it is, "AB" becomes "AB\".
TEST_F(CreateTest, Slasher) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"F:\\LAN", "F:\\LAN\\"}, {"", ""}, {"\\", "\\"}, {"F:\\", "F:\\"}, {"A", "A"},
               {"AB", "AB\\"}};
  for (const Case& c : cases) {
    ORDA_FCB fcb{};
    std::strcpy(fcb.DB_PATH, c.in);
    ORDA_SLASHER(&fcb);
    EXPECT_STREQ(c.out, fcb.DB_PATH) << c.in;
  }
  // A path that fills its field has no room for the backslash.
  ORDA_FCB full{};
  // The zeroed FCB supplies the terminator after the 79 characters.
  std::memset(full.DB_PATH, 'D', 79);
  ORDA_SLASHER(&full);
  EXPECT_EQ(79u, std::strlen(full.DB_PATH));
}

TEST_F(CreateTest, OpenCloseLifecycle) {
  ORDA_FCB* fcb = create_store();
  EXPECT_EQ(ORDA_CREATE_FAILED, ORDA(ORDA_OP_CREATE, fcb));  // already open
  EXPECT_EQ(ORDA_ALREADY_OPEN, ORDA(ORDA_OP_OPEN, fcb));
  EXPECT_EQ(1, fcb->OPEN_FLAG);
  EXPECT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(ORDA_NOT_OPEN, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
  EXPECT_EQ(0, add(fcb, "A.TXT"));
  EXPECT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));

  // A second FCB shows that the record comes from the files and not from state kept in the first;
  // the lower-case key must match the stored A.TXT.
  ORDA_FCB* other = make_fcb();
  EXPECT_EQ(0, ORDA(ORDA_OP_OPEN, other));
  EXPECT_EQ(0, keyed(other, ORDA_OP_READ, "a.txt"));
}

TEST_F(CreateTest, OpenOfMissingStoreFails) {
  ORDA_FCB* fcb = make_fcb("NOSUCH");
  EXPECT_EQ(ORDA_OPEN_FAILED, ORDA(ORDA_OP_OPEN, fcb));
  EXPECT_EQ(0, fcb->OPEN_FLAG);
  // Only the index exists: the open fails and gives its handle back.
  ORDA_FCB* half = create_store("HALF");
  ORDA(ORDA_OP_CLOSE, half);
  std::filesystem::remove(host("HALF.CTL"));
  dos::faults::clear();
  EXPECT_EQ(ORDA_OPEN_FAILED, ORDA(ORDA_OP_OPEN, half));
  // The failed open of the data file counts as a call but yields no handle, so opens exceed closes
  // by exactly one when the index handle is closed.
  EXPECT_EQ(dos::faults::calls(dos::faults::Op::Open), dos::faults::calls(dos::faults::Op::Close) + 1);
}

TEST_F(CreateTest, CreateOverAnExistingDataFileFailsAndLeavesNothingBehind) {
  { std::ofstream(host("STORE.CTL")) << "precious"; }
  ORDA_FCB* fcb = make_fcb();
  EXPECT_EQ(ORDA_CREATE_FAILED, ORDA(ORDA_OP_CREATE, fcb));
  EXPECT_EQ(0, fcb->OPEN_FLAG);
  EXPECT_EQ(Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}), ctl());
  // The index this call created is removed again, so the store can be
  // created once the old data file has been moved away.
  EXPECT_FALSE(exists("STORE.IDX"));
  std::filesystem::remove(host("STORE.CTL"));
  EXPECT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
}

TEST_F(CreateTest, CreateInAMissingDirectoryFailsQuietly) {
  ORDA_FCB* fcb = make_fcb();
  std::strcat(fcb->DB_PATH, "MISSING\\");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ORDA_CREATE_FAILED, ORDA(ORDA_OP_CREATE, fcb));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, fcb->OPEN_FLAG);
}

// Covers lengths that are zero, negative or above 176, a negative key offset, a number-key record
// of 17 bytes, and a key at offset 253 of a 16-byte record.
TEST_F(CreateTest, RecordLayoutsThatDoNotFitTheBuffersAreRefused) {
  struct Case {
    int16_t rec_len, key_type, key_offset;
  } cases[] = {{177, 0, 1}, {0, 0, 1}, {-5, 0, 1}, {17, 1, 5}, {300, 0, 1}, {112, 0, -1}, {16, 1, 253}};
  for (const Case& c : cases) {
    ORDA_FCB* fcb = make_fcb("BAD", c.rec_len);
    fcb->KEY_TYPE = c.key_type;
    fcb->KEY_OFFSET = c.key_offset;
    EXPECT_EQ(ORDA_CREATE_FAILED, ORDA(ORDA_OP_CREATE, fcb)) << c.rec_len;
    EXPECT_FALSE(exists("BAD.CTL"));
    EXPECT_EQ(ORDA_OPEN_FAILED, ORDA(ORDA_OP_OPEN, fcb)) << c.rec_len;
  }
  // The largest length accepted, one below the first refused case.
  ORDA_FCB* ok = make_fcb("GOOD", 176);
  EXPECT_EQ(0, ORDA(ORDA_OP_CREATE, ok));
}

// Path and name each fit their own field; joined with a four-character extension they need 70 + 8
// + 4 = 82 characters, even before a separator.
TEST_F(CreateTest, NamesThatDoNotFitAreRefused) {
  ORDA_FCB* fcb = make_fcb();
  std::memset(fcb->DB_PATH, 'X', 70);
  fcb->DB_PATH[70] = '\0';
  std::strcpy(fcb->DB_NAME, "LONGNAME");
  EXPECT_EQ(ORDA_CREATE_FAILED, ORDA(ORDA_OP_CREATE, fcb));
  EXPECT_EQ(ORDA_OPEN_FAILED, ORDA(ORDA_OP_OPEN, fcb));
}

TEST_F(CreateTest, CreateThatCannotWriteTheIndexRemovesBothFiles) {
  // The index is first written under the name STORE.NDX, so the fault hits it before it is moved
  // into place.
  dos::faults::write_nothing(1, "STORE.NDX");
  ORDA_FCB* fcb = make_fcb();
  EXPECT_EQ(ORDA_CREATE_FAILED, ORDA(ORDA_OP_CREATE, fcb));
  EXPECT_FALSE(exists("STORE.IDX"));
  EXPECT_FALSE(exists("STORE.CTL"));
  EXPECT_FALSE(exists("STORE.NDX"));
  EXPECT_FALSE(exists("STORE.NCT"));
}

// A create that fails at any of its file services leaves no store (no
// data file), and a create afterwards works over whatever it left.
TEST_F(CreateTest, InterruptedCreateLeavesNoStoreAndCanBeRepeated) {
  using dos::faults::Op;
  for (Op op : {Op::Create, Op::Write, Op::Close, Op::Replace, Op::Rename}) {
    // A create with this 3024-byte index makes three writes, so skips of 0, 1 and 2 stop it at
    // each in turn. An operation called no more than skip times never fails, which is why success
    // is accepted below.
    for (int skip = 0; skip < 3; ++skip) {
      SCOPED_TRACE(std::to_string(int(op)) + " after " + std::to_string(skip));
      dos::faults::clear();
      dos::faults::fail(op, 1000, dos::kErrAccessDenied, nullptr, skip);
      ORDA_FCB* fcb = make_fcb();
      testing::internal::CaptureStdout();
      int16_t first = ORDA(ORDA_OP_CREATE, fcb);
      testing::internal::GetCapturedStdout();
      // The checks and the repeated create must run without faults.
      dos::faults::clear();
      if (first == ORDA_OK) {
        EXPECT_EQ(Bytes(3024, 0), idx());
        EXPECT_EQ(Bytes(112, 0), ctl());
      } else {
        EXPECT_FALSE(exists("STORE.CTL"));
        // Nothing is tidied up first: the repeat has to cope with whatever index or half-made
        // files remain.
        ASSERT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
      }
      ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
      // A create refuses an existing data file, so the next round needs both gone.
      for (const char* name : {"STORE.CTL", "STORE.IDX"}) std::filesystem::remove(host(name));
    }
  }
}

// What a create killed between moving the index into place and the data
// file is replaced; an index that holds entries is some store's whose data
// file went missing, and is kept.
TEST_F(CreateTest, LoneIndexIsReplacedOnlyWhenFresh) {
  { std::ofstream(host("STORE.IDX"), std::ios::binary) << std::string(3024, '\0'); }
  { std::ofstream(host("STORE.NCT")) << "half"; }
  ORDA_FCB* fcb = make_fcb();
  ASSERT_EQ(0, ORDA(ORDA_OP_CREATE, fcb));
  ASSERT_EQ(0, add(fcb, "KEPT.ZIP"));
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  EXPECT_FALSE(exists("STORE.NCT"));

  std::filesystem::remove(host("STORE.CTL"));
  // Now holds the entry for KEPT.ZIP, so it is no longer all zeros and the refused create must
  // leave every byte of it unchanged.
  Bytes index = idx();
  EXPECT_EQ(ORDA_CREATE_FAILED, ORDA(ORDA_OP_CREATE, fcb));
  EXPECT_EQ(index, idx());
  EXPECT_FALSE(exists("STORE.CTL"));
}

}  // namespace
}  // namespace orda_test
