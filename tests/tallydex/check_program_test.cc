// tallydex --check: what a run would do, and why it would fail, said without
// a byte written; and the line on standard error with which a run counts
// the listed names it left out of the catalogue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// The run's console from the CD-ROM carry-over (or the first directory) to
// its totals: the part of a run's console that a check prints as well.
std::string listings_console(const std::string& out) {
  size_t from = out.find("\nLoading CD-ROM files");
  if (from == std::string::npos) from = out.find("\nProcessing directory: ");
  const std::string last = "Duplicate File Count.\n";
  const size_t to = out.find(last);
  if (from == std::string::npos || to == std::string::npos) return "(no listings console) " + out;
  return out.substr(from, to + last.size() - from);
}

// The count on the check's report line that ends with what; -1 without one.
long count_of(const std::string& out, const std::string& what) {
  const size_t at = out.find(" " + what + "\n");
  if (at == std::string::npos) return -1;
  const size_t line = out.rfind('\n', at);
  return std::atol(out.c_str() + line + 1);
}

size_t records_in_catalogue(const Tree& t) {
  size_t n = 0;
  for (int db = 0; db < 5; ++db) n += t.records("KV", db).size();
  return n;
}

// A board with what a listing can hold: files on disk, one described by its
// listing alone, one missing, refused names and separator lines, an
// include, one that cannot be opened, a name listed in two areas, and a
// CD-ROM area.
void make_board(const Tree& t) {
  t.file("A/ONE.ZIP", "1");
  t.file("A/TWO.ZIP", "22");
  t.file("A/THREE.ZIP", "333");
  std::string old = "OLD.ZIP";
  old.resize(12, ' ');
  old += "123456";
  old.resize(33, ' ');
  old += "07-15-93* off line";
  t.file("A/FILES.BBS", "ONE.ZIP      first\r\nTWO.ZIP      second\r\nGONE.ZIP     not on disk\r\n" + old +
                            "\r\nReadme.txt   mixed case\r\n--------------------\r\n"
                            "\x06" "D:\\B\\MORE.LST\r\n\x06" "D:\\B\\NONE.LST\r\n");
  t.file("B/MORE.LST", "THREE.ZIP\r\nFile.zip\r\n*****\r\n");
  t.file("B/ONE.ZIP", "b1");
  t.file("B/FOUR.ZIP", "4444");
  t.file("B/FILES.BBS", "ONE.ZIP\r\nFOUR.ZIP\r\n");
  t.file("CD/C1.ZIP", "c");
  t.file("CD/C2.ZIP", "cc");
  t.file("CD/FILES.BBS", "C1.ZIP\r\nC2.ZIP\r\n");
  t.file("KV/KVDIR.BBS", "A D:\\A\r\n=C D:\\CD,Disc,D:\\CD\\FILES.BBS,CD\r\nA D:\\B\r\n");
}

// The board, catalogued once.
class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    make_board(t);
    ASSERT_EQ(0, t.run().code);
  }
  Tree t;
};

// The check reads what the run reads and says what the run then does: the
// same console for the listings, the same problems on standard error, the
// number of records the run then writes; and the tree is as it was.
TEST_F(Board, CheckForetellsTheRunAndWritesNothing) {
  struct Case {
    std::vector<std::string> check, run;
    long names, on_disk, by_listing, not_found, refused, duplicates, carried, records;
  } const cases[] = {
      {{"--check"}, {}, 9, 7, 1, 1, 2, 1, -1, 7},
      {{"/cd", "--dry-run"}, {"/cd"}, 7, 5, 1, 1, 2, 1, 2, 7},
      {{"--check", "/CD", "9000"}, {"/CD", "9000"}, 7, 5, 1, 1, 2, 1, 2, 7},
  };
  for (const Case& c : cases) {
    const std::string label = c.check[0] + (c.run.empty() ? "" : " " + c.run[0]);
    const auto before = everything(t);
    const Result check = t.run(c.check);
    EXPECT_EQ(0, check.code) << label << "\n" << check.err;
    EXPECT_EQ(before, everything(t)) << label;
    EXPECT_NE(std::string::npos, check.out.find("\nCheck: a run would succeed (exit status 0)")) << label;
    EXPECT_EQ(c.names, count_of(check.out, "file names listed")) << label;
    EXPECT_EQ(c.on_disk, count_of(check.out, "files found on disk")) << label;
    EXPECT_EQ(c.by_listing, count_of(check.out, "files described by their listing line alone")) << label;
    EXPECT_EQ(c.not_found, count_of(check.out, "listed files not found (\"Unable to locate\")")) << label;
    EXPECT_EQ(c.refused,
              count_of(check.out, "names refused (\"Is not valid filename\"; separator lines not counted)"))
        << label;
    EXPECT_EQ(c.duplicates, count_of(check.out, "names already in the catalogue (\"possible duplicate\")"))
        << label;
    EXPECT_EQ(c.carried, count_of(check.out, "records carried over from CD-ROM areas")) << label;
    EXPECT_EQ(c.records, count_of(check.out, "records in the new catalogue")) << label;
    EXPECT_EQ(7, count_of(check.out, "records in the last complete catalogue")) << label;

    const Result run = t.run(c.run);
    ASSERT_EQ(0, run.code) << label << "\n" << run.err;
    EXPECT_EQ(listings_console(run.out), listings_console(check.out)) << label;
    EXPECT_EQ(static_cast<size_t>(c.records), records_in_catalogue(t)) << label;
    EXPECT_NE(std::string::npos, run.err.find("1 listing could not be opened: ")) << label;
    for (size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_NE(std::string::npos, check.err.find(run.err.substr(at, end + 1 - at))) << label << "\n" << check.err;
  }
}

// On a board never catalogued, the check makes none of the files a run
// makes (the lock, the marker, the databases).
TEST(Check, OfANewBoardMakesNoFile) {
  Tree t;
  make_board(t);
  const auto before = everything(t);
  for (const char* mode : {"--check", "--dry-run"}) {
    const Result r = t.run({mode, "/CD"});
    EXPECT_EQ(0, r.code) << mode << "\n" << r.err;
    EXPECT_EQ(before, everything(t)) << mode;
    EXPECT_EQ(0, count_of(r.out, "records in the last complete catalogue")) << mode;
    EXPECT_EQ(0, count_of(r.out, "records carried over from CD-ROM areas")) << mode;
    EXPECT_EQ(5, count_of(r.out, "records in the new catalogue")) << mode;
  }
}

// Configurations a run fails on (and two it does not): the check ends as
// the run would, says why on standard error, and changes nothing.
TEST(Check, SaysWhyARunWouldFail) {
  struct Row {
    const char* what;
    std::function<void(Tree&)> setup;
    std::vector<std::string> args;
    bool hold_lock;
    int code;
    std::vector<std::string> err, out;  // fragments
  };
  const Row rows[] = {
      {"no KVDIR.BBS", [](Tree& t) { t.remove("KV/KVDIR.BBS"); }, {}, false, 1,
       {"KV/KVDIR.BBS: No such file or directory"}, {"\nERROR: cannot open D:\\KV\\KVDIR.BBS"}},
      {"KVDIR.BBS that names no area", [](Tree& t) { t.file("KV/KVDIR.BBS", " only a comment\r\n"); }, {},
       false, 0, {}, {"\nCannot find any files to process!\n"}},
      {"every area on a drive that is not mapped",
       [](Tree& t) { t.file("KV/KVDIR.BBS", "A E:\\FILES\r\n"); }, {}, false, 1,
       {"drive E: is not mapped: set DOSDRIVE_E", "no listing of KVDIR.BBS can be read"}, {}},
      {"a database directory that does not exist", [](Tree& t) { t.file("KV/KV.CNF", "LR=D:\\NODATA\r\n"); },
       {}, false, 1, {"the database directory ", "NODATA", "a run could not create the catalogue"}, {}},
      {"a database directory on a drive that is not mapped",
       [](Tree& t) { t.file("KV/KV.CNF", "LR=Q:\\DATA\r\n"); }, {}, false, 1,
       {"drive Q: is not mapped: set DOSDRIVE_Q"}, {}},
      {"another run at work", [](Tree&) {}, {}, true, 1,
       {"another run is rebuilding the catalogue in ", "/KV/TALLYDEX.LCK)"}, {}},
      {"a catalogue shrunk below half",
       [](Tree& t) {
         t.file("A/FILES.BBS", "ONE.ZIP\r\n");
         t.file("B/FILES.BBS", "");
       },
       {}, false, 1,
       {"the new catalogue would hold 3 records, fewer than half of the last complete one's 7;",
        "run with --accept-shrink"},
       {}},
      {"a catalogue shrunk below half, accepted",
       [](Tree& t) {
         t.file("A/FILES.BBS", "ONE.ZIP\r\n");
         t.file("B/FILES.BBS", "");
       },
       {"--accept-shrink"}, false, 0, {"3 records, fewer than half of the previous one's 7; accepted"}, {}},
      {"a run that did not finish", [](Tree& t) { t.file("KV/TALLYDEX.RUN", "RRRRR"); }, {}, false, 0, {},
       {"\nThe last run did not finish: a run would first put its last complete catalogue back"}},
  };
  for (const Row& row : rows) {
    Tree b;
    make_board(b);
    ASSERT_EQ(0, b.run().code) << row.what;
    row.setup(b);
    int lock = -1;
    if (row.hold_lock) {
      lock = ::open((b / "KV/TALLYDEX.LCK").c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      ASSERT_EQ(0, ::fcntl(lock, F_OFD_SETLK, &fl)) << row.what;
    }
    const auto before = everything(b);
    std::vector<std::string> args = row.args;
    args.insert(args.begin(), "--check");
    const Result r = b.run(args);
    if (lock >= 0) ::close(lock);
    EXPECT_EQ(row.code, r.code) << row.what << "\n" << r.out << r.err;
    EXPECT_EQ(before, everything(b)) << row.what;
    // Every place the run can end gives the check's last line.
    const std::string verdict = row.code == 0 ? "\n\nCheck: a run would succeed (exit status 0). Nothing was written.\n"
                                              : "\n\nCheck: a run would fail (exit status 1); standard error says why."
                                                " Nothing was written.\n";
    EXPECT_EQ(verdict, r.out.substr(r.out.size() - std::min(r.out.size(), verdict.size()))) << row.what;
    for (const std::string& e : row.err)
      EXPECT_NE(std::string::npos, r.err.find(e)) << row.what << ": " << e << "\n" << r.err;
    for (const std::string& o : row.out) EXPECT_NE(std::string::npos, r.out.find(o)) << row.what << "\n" << r.out;
  }
}

// A database directory that takes no new files: the run would fail, and
// the check says so with the system's reason.
TEST_F(Board, CheckOfADatabaseDirectoryThatTakesNoFiles) {
  const std::string kv = t / "KV";
  // Root may write anywhere a mode allows nothing; an immutable directory
  // holds for root too.
  const bool root = ::geteuid() == 0;
  auto lock_kv = [&](bool on) {
    if (!root) return ::chmod(kv.c_str(), on ? 0555 : 0755) == 0;
    return std::system(("chattr " + std::string(on ? "+i " : "-i ") + kv + " 2>/dev/null").c_str()) == 0;
  };
  if (!lock_kv(true)) GTEST_SKIP() << "cannot make " << kv << " refuse new files (chattr +i failed)";
  const auto before = everything(t);
  const Result check = t.run({"--check"});
  const Result run = t.run();
  lock_kv(false);
  EXPECT_EQ(1, check.code) << check.err;
  EXPECT_EQ(1, run.code) << run.err;
  EXPECT_NE(std::string::npos, check.err.find("cannot write in the database directory " + kv + ": ")) << check.err;
  EXPECT_EQ(before, everything(t));
}

// At the end of a run, one line on standard error counts the names the
// listings gave that are no valid DOS names (separator lines are not
// names), naming the first five; the console keeps its lines.
TEST(RefusedNames, CountedOnStandardErrorAtTheEndOfARun) {
  struct Row {
    const char* what;
    std::string listing, include;  // A/FILES.BBS, B/MORE.LST (included when not empty)
    std::string console;           // the console's lines for the listings
    std::string err;               // the line on standard error; empty: none
  } const rows[] = {
      {"separator lines only", "ONE.ZIP\r\n------\r\n", "",
       "\nIs not valid filename: ------", ""},
      {"one name", "ONE.ZIP\r\nReadme.txt  notes\r\n==========\r\n", "",
       "\nIs not valid filename: Readme.txt  notes\nIs not valid filename: ==========",
       "tallydex: 1 name in 1 listing is not a valid DOS name and is not in the catalogue: Readme.txt\n"},
      {"six names in two listings, separators of every kind",
       "Readme.txt\r\nA.B.D\r\nONE.ZIP\r\nPROGRAMFILE.ZIP x\r\n*****\r\n\xC4\xC4\xC4\xC4\r\n==> New <==\r\n"
       "\x06" "D:\\B\\MORE.LST\r\n",
       "File.zip\r\n\xC3\x9C" "ber.zip\r\n---abc\r\nCamelCase.ARJ\r\n",
       "\nIs not valid filename: Readme.txt\nIs not valid filename: A.B.D"
       "\nIs not valid filename: PROGRAMFILE.ZIP x\nIs not valid filename: *****"
       "\nIs not valid filename: \xC4\xC4\xC4\xC4\nIs not valid filename: ==> New <=="
       "\nProcessing ^F include: D:\\B\\MORE.LST\nIs not valid filename: File.zip"
       "\nIs not valid filename: \xC3\x9C" "ber.zip\nIs not valid filename: ---abc"
       "\nIs not valid filename: CamelCase.ARJ",
       "tallydex: 6 names in 2 listings are not valid DOS names and are not in the catalogue: Readme.txt, "
       "A.B.D, PROGRAMFILE.ZIP, File.zip, \xC3\x9C" "ber.zip, ...\n"},
  };
  for (const Row& row : rows) {
    Tree t;
    t.file("A/ONE.ZIP", "1");
    t.file("A/FILES.BBS", row.listing);
    if (!row.include.empty()) t.file("B/MORE.LST", row.include);
    t.file("KV/KVDIR.BBS", "A D:\\A\r\n");
    const Result r = t.run();
    EXPECT_EQ(0, r.code) << row.what;
    EXPECT_EQ(std::string(kBanner) + "\nA    D:\\A\\" + init_text() + ren_lines("D:\\KV\\", true) +
                  "\nProcessing directory: D:\\A\\" + row.console + totals(1, 1, 0, 0),
              r.out)
        << row.what;
    EXPECT_EQ(row.err, r.err) << row.what;
  }
}

}  // namespace
}  // namespace tdx
