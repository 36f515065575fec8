// `orda catalog` on a small catalogue of five databases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "storecheck/crc.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "catalogue/cp437.h"


namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::ScratchDir;
using test_support::read_file;
using test_support::run_program;
using test_support::write_file;

// The record fields the tests set; file_rec() turns them into bytes. name and dir are borrowed
// pointers, so the strings behind them must live as long as the File does.
struct File {
  const char* name;
  const char* dir;
  uint32_t size;
  uint8_t month, day;
  // Stored as given: 1993 makes a full date, while 93 shows as 12-01-93 in the table and leaves
  // the date of the exports empty.
  uint16_t year;
  // The high bit is level 0: 0xE0 is levels 0 to 2, 0x80 is level 0 alone and 0x01 is level 7
  // alone.
  uint8_t levels0;  // first byte of the access bitmap
  // An origin of 7 reads back as "listing", 0 as "disk"; the other two are flags, 0 or 1.
  uint8_t origin, cdrom, dc4;
};

// Every file of a directory with its contents, in name order.
std::string snapshot(const std::string& dir) {
  // directory_iterator promises no order; the map sorts by name, so two snapshots of an unchanged
  // directory compare equal.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = read_file(entry.path().string());
  std::string out;
  for (const auto& f : files) out += f.first + "\n" + f.second + "\n";
  return out;
}

// Lays a File out as a 112-byte record. Bytes not set here stay zero: byte 0, which holds 1 in a
// deleted record, and the byte after each string. That takes a name of at most 30 bytes (1 to 30,
// with 31 left zero) and a directory of at most 60 (32 to 91, with 92 left zero), which nothing
// here checks.
std::string file_rec(const File& f) {
  std::string r(112, '\0');
  auto* p = reinterpret_cast<uint8_t*>(&r[0]);
  r.replace(1, std::strlen(f.name), f.name);
  r.replace(32, std::strlen(f.dir), f.dir);
  le::put32(p + 93, f.size);
  p[97] = f.month;
  p[98] = f.day;
  le::put16(p + 99, f.year);
  p[101] = f.levels0;
  p[109] = f.origin;
  p[110] = f.cdrom;
  p[111] = f.dc4;
  return r;
}

// GoogleTest builds a new fixture for each test, so a test may damage, rename or delete the
// databases in its own scratch directory without disturbing the others. The three records land in
// two databases: A.TXT in FILES_1, ABC.ZIP and ABC.EXE in FILES_4.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < 5; ++n)
      ASSERT_EQ(orda({"create", "FILES_" + std::to_string(n)}).code, 0);
    const File files[] = {
        {"ABC.ZIP", "C:\\BBS\\UTIL\\", 1234, 7, 15, 1993, 0xE0, 0, 0, 0},
        {"A.TXT", "C:\\BBS\\DOCS\\", 99, 12, 1, 93, 0x80, 7, 0, 1},
        {"ABC.EXE", "D:\\CD\\", 5000000, 1, 2, 1994, 0xFF, 0, 1, 0},
    };
    for (const File& f : files) {
      std::string rec = file_rec(f);
      // The file name decides the database. A lookup by name goes to that one database, so a
      // record added to another would not be found by name.
      std::string db = "FILES_" + std::to_string(storecheck::catalog_database(f.name));
      Outcome o = orda({"add", db, f.name},
                       to_hex(rec));
      ASSERT_EQ(o.code, 0) << o.err;
    }
    // The builder's count of offered records in the header record.
    std::string ctl = read_file(dir_ / "FILES_4.CTL");
    // FILES_4 holds two records but is given a count of 3, so the summary line "2 records,
    // FILE_COUNT 3" shows that one number is counted and the other read from the header. The
    // databases left alone show FILE_COUNT 0 even where they hold a record.
    le::put32(reinterpret_cast<uint8_t*>(&ctl[93]), 3);
    write_file(dir_ / "FILES_4.CTL", ctl);
  }

  Outcome orda(std::vector<std::string> args, const std::string& input = "") {
    // The program runs inside the scratch directory, so plain store names such as FILES_4 and the
    // directory "." refer to this fixture.
    return run_program(ORDA_BIN, {args, input, dir_.path(), {}});
  }

  ScratchDir dir_;
};

// Columns fit the longest value of the listing.
const char kHeading[] = "DB NAME    DIRECTORY       SIZE DATE       LEVELS MARKS\n";
// These rows fit only a listing that holds all three records: the size column is seven wide
// because of 5000000. Tests that list fewer files spell out their own, narrower rows.
const char kA[] = "1  A.TXT   C:\\BBS\\DOCS\\      99 12-01-93   0      DC4,LISTING\n";
const char kAbcZip[] = "4  ABC.ZIP C:\\BBS\\UTIL\\    1234 07-15-1993 0-2    -\n";
const char kAbcExe[] = "4  ABC.EXE D:\\CD\\       5000000 01-02-1994 0-7    CD\n";

TEST_F(Catalog, ListsEveryDatabase) {
  // The directory may be given with or without a trailing slash, or as a relative path. Rows come
  // in database order and then record order, which puts A.TXT first although it was added second.
  for (const std::string& dir : {dir_.path(), dir_.path() + "/", std::string(".")}) {
    Outcome o = orda({"catalog", dir});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, std::string(kHeading) + kA + kAbcZip + kAbcExe +
                         "FILES_0: 0 records, FILE_COUNT 0\n"
                         "FILES_1: 1 records, FILE_COUNT 0\n"
                         "FILES_2: 0 records, FILE_COUNT 0\n"
                         "FILES_3: 0 records, FILE_COUNT 0\n"
                         "FILES_4: 2 records, FILE_COUNT 3\n");
  }
}

TEST_F(Catalog, NamesAreLookedUpThroughTheIndex) {
  // Named files are listed in the order given, not in database order, and a lower-case name finds
  // the upper-case one.
  Outcome o = orda({"catalog", dir_.path(), "abc.exe", "A.TXT"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "DB NAME    DIRECTORY       SIZE DATE       LEVELS MARKS\n"
                   "4  ABC.EXE D:\\CD\\       5000000 01-02-1994 0-7    CD\n"
                   "1  A.TXT   C:\\BBS\\DOCS\\      99 12-01-93   0      DC4,LISTING\n");

  // The lookup goes through the index: a record whose slot is gone is not
  // found even though it is in the data file.
  std::string idx = read_file(dir_ / "FILES_1.IDX");
  // The first six bytes and the length of the index are kept; everything after them, the slots
  // included, becomes zero. FILES_1.CTL is not touched.
  idx.replace(6, idx.size() - 6, idx.size() - 6, '\0');
  write_file(dir_ / "FILES_1.IDX", idx);
  o = orda({"catalog", dir_.path(), "ABC.ZIP", "A.TXT", "NOPE.DOC"});
  // One name that is not found is enough for exit code 2, even though ABC.ZIP was found and is
  // still listed.
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "DB NAME    DIRECTORY    SIZE DATE       LEVELS MARKS\n"
                   "4  ABC.ZIP C:\\BBS\\UTIL\\ 1234 07-15-1993 0-2    -\n");
  EXPECT_EQ(o.err, "orda: A.TXT: not found in FILES_1\norda: NOPE.DOC: not found in FILES_" +
                       std::to_string(storecheck::catalog_database("NOPE.DOC")) + "\n");
}

// Patterns and filters scan the live records; each names what it found in
// the tsv listing's name column.
TEST_F(Catalog, WildcardsAndFilters) {
  // In code, 2 means that something asked for matched nothing. Names are in listing order, unlike
  // a lookup of plain names: "*.ZIP" before "?.TXT" still gives A.TXT first. Filters narrow
  // patterns and names alike, so "A.TXT" with --cd finds nothing, and one fruitless pattern gives
  // 2 even when another matched.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> names;
  } cases[] = {
      {{"ABC.*"}, 0, {"ABC.ZIP", "ABC.EXE"}},
      {{"*.ZIP", "?.TXT"}, 0, {"A.TXT", "ABC.ZIP"}},
      {{"a*.t?t"}, 0, {"A.TXT"}},
      {{"*.ARJ"}, 2, {}},
      {{"*.ZIP", "*.ARJ"}, 2, {"ABC.ZIP"}},
      {{"--dir", "c:/bbs/util"}, 0, {"ABC.ZIP"}},
      {{"--dir=C:\\BBS\\DOCS\\"}, 0, {"A.TXT"}},
      {{"--level", "2"}, 0, {"ABC.ZIP", "ABC.EXE"}},
      {{"--level", "7"}, 0, {"ABC.EXE"}},
      {{"--level", "8"}, 2, {}},
      {{"ABC*"}, 2, {}},
      {{"--cd"}, 0, {"ABC.EXE"}},
      {{"--missing"}, 0, {"A.TXT"}},
      {{"ABC.*", "--level", "1", "--cd"}, 0, {"ABC.EXE"}},
      {{"A.TXT", "--cd"}, 2, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"catalog", dir_.path(), "--format", "tsv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = orda(args);
    EXPECT_EQ(o.code, c.code) << c.args[0] << o.err;
    std::vector<std::string> names;
    // Starts at the line end of the heading and moves from one line end to the next. In a row such
    // as "4, tab, ABC.ZIP, tab, ..." the first tab ends the database column and the second ends
    // the name. The loop stops at the last line end, which has nothing after it.
    size_t at = o.out.find('\n');
    while (at != std::string::npos && at + 1 < o.out.size()) {
      size_t tab = o.out.find('\t', at + 1);
      size_t tab2 = o.out.find('\t', tab + 1);
      names.push_back(o.out.substr(tab + 1, tab2 - tab - 1));
      at = o.out.find('\n', at + 1);
    }
    EXPECT_EQ(names, c.names) << c.args[0];
  }
  // What matched nothing, and why a pattern without a dot may not.
  EXPECT_EQ(orda({"catalog", dir_.path(), "ABC*"}).err,
            "orda: ABC*: no file matches (without a dot only names without an extension match; try 'ABC*.*')\n");
  // Each filter alone finds a file, but no file passes both. With no pattern to blame, the message
  // speaks of the filters.
  EXPECT_EQ(orda({"catalog", dir_.path(), "--cd", "--missing"}).err, "orda: no file passes the filters\n");
  // The first 64 is a level, the second the exit code for wrong usage. The access bitmap takes
  // bytes 101 to 108 of a record, eight bytes or levels 0 to 63, so 64 is out of range, whereas
  // level 8 above is valid and merely matches nothing.
  EXPECT_EQ(orda({"catalog", dir_.path(), "--level", "64"}).code, 64);
  EXPECT_EQ(orda({"catalog", dir_.path(), "--format", "xml"}).code, 64);
}

// Records keep a file's directory apart from its name: a name or pattern
// with a directory in it finds nothing, and the message points to --dir,
// which finds what was meant.
TEST_F(Catalog, APathInAPatternPointsToDir) {
  // Without a wildcard this is looked up as a name, so the message names the database that the
  // whole string, path included, selects. The two patterns are matched by a scan, and their
  // messages name no database.
  const std::string named = "C:\\BBS\\UTIL\\ABC.ZIP";
  struct Case {
    std::string given;
    std::string err;
    std::vector<std::string> suggested;  // the command line the message suggests, after DIR
  } cases[] = {
      {"C:\\BBS\\UTIL\\*",
       "orda: C:\\BBS\\UTIL\\*: no file matches (names and patterns match file names, not directories;"
       " try --dir 'C:\\BBS\\UTIL')\n",
       {"--dir", "C:\\BBS\\UTIL"}},
      {"c:/bbs/util/*.ZIP",
       "orda: c:/bbs/util/*.ZIP: no file matches (names and patterns match file names, not directories;"
       " try --dir 'c:/bbs/util' '*.ZIP')\n",
       {"--dir", "c:/bbs/util", "*.ZIP"}},
      {named,
       "orda: " + named + ": not found in FILES_" + std::to_string(storecheck::catalog_database(named)) +
           " (names and patterns match file names, not directories; try --dir 'C:\\BBS\\UTIL' 'ABC.ZIP')\n",
       {"--dir", "C:\\BBS\\UTIL", "ABC.ZIP"}},
  };
  for (const Case& c : cases) {
    Outcome o = orda({"catalog", dir_.path(), c.given});
    EXPECT_EQ(o.code, 2) << c.given;
    EXPECT_EQ(o.err, c.err);
    // Runs the suggested arguments as a user would, so a hint that reads well but finds nothing
    // fails the test.
    std::vector<std::string> args = {"catalog", dir_.path()};
    args.insert(args.end(), c.suggested.begin(), c.suggested.end());
    o = orda(args);
    EXPECT_EQ(o.code, 0) << c.given << ": " << o.err;
    EXPECT_EQ(o.out, "DB NAME    DIRECTORY    SIZE DATE       LEVELS MARKS\n"
                     "4  ABC.ZIP C:\\BBS\\UTIL\\ 1234 07-15-1993 0-2    -\n")
        << c.given;
  }
}

TEST_F(Catalog, DeletedRecordsAreNotFoundByASearch) {
  ASSERT_EQ(orda({"delete", "FILES_4", "ABC.ZIP"}).code, 0);
  Outcome o = orda({"catalog", dir_.path(), "ABC.*", "--format", "csv"});
  // The pattern still matches ABC.EXE, so the search succeeds although one of its two files is
  // deleted.
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out.find("ABC.ZIP"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("ABC.EXE"), std::string::npos) << o.out;
}

TEST_F(Catalog, MissingDatabaseIsAnError) {
  // FILES_3 holds no records, yet its absence fails the listing: an empty database and a missing
  // one are different things.
  ASSERT_EQ(std::remove((dir_ / "FILES_3.CTL").c_str()), 0);
  Outcome o = orda({"catalog", dir_.path()});
  EXPECT_EQ(o.code, 3);
  EXPECT_EQ(o.err, "orda: cannot open " + dir_.path() + "/FILES_3.CTL: No such file or directory\n");
  // Leaving out the directory is wrong usage, exit code 64, as opposed to 3 for a database that
  // cannot be opened.
  EXPECT_EQ(orda({"catalog"}).code, 64);
}

TEST_F(Catalog, GetDecodeShowsTheFields) {
  // The store may be named with its .CTL extension and the key typed in lower case; the name
  // printed is the stored one.
  Outcome o = orda({"get", "FILES_4.CTL", "abc.exe", "--decode"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "name: ABC.EXE\n"
            "directory: D:\\CD\\\n"
            "size: 5000000\n"
            "year: 1994\n"
            "month: 1\n"
            "day: 2\n"
            "date: 1994-01-02\n"
            "levels: 0,1,2,3,4,5,6,7\n"
            "origin: disk\n"
            "cdrom: true\n"
            "dc4: false\n"
            "deleted: false\n");
  // The decoded fields reach up to byte 111 of a record, so a record length of 20 cannot hold them
  // and --decode is refused as wrong usage.
  EXPECT_EQ(orda({"--reclen", "20", "get", "FILES_4", "ABC.EXE", "--decode"}).code, 64);
}

// A small JSON reader: enough of the grammar to read any listing back, and
// strict, so that a listing that is not JSON fails the test.
struct Json {
  // kNull is the default, so reading null needs no assignment, provided the value passed in is
  // fresh.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;  // string contents, number literal, "true"/"false"
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;
  // A missing member fails the test but still returns a valid reference, to an empty null value,
  // so the caller's comparisons can go on. The recorded failure matters: a missing "date" would
  // otherwise look just like a null one.
  const Json& operator[](const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return m.second;
    ADD_FAILURE() << "no member " << key;
    static const Json none;
    return none;
  }
};

// A recursive descent reader: value() calls itself for the elements of arrays and objects, and at_
// is the next unread byte. A method returns false at the first mismatch and may leave at_ and its
// result half advanced, so a reader serves for one read. It keeps a reference to the text, which
// must outlive it.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  bool read(Json* out) {
    if (!value(out)) return false;
    // Only blanks may follow the value; text such as "[] x" is refused.
    space();
    return at_ == s_.size();
  }

 private:
  void space() {
    while (at_ < s_.size() && std::strchr(" \t\r\n", s_[at_]) != nullptr) ++at_;
  }
  // Leaves at_ alone on a mismatch, so that several words can be tried in turn at the same place.
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    if (s_.compare(at_, n, word) != 0) return false;
    at_ += n;
    return true;
  }
  bool string(std::string* out) {
    if (at_ >= s_.size() || s_[at_] != '"') return false;
    ++at_;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      // JSON allows control characters in a string only as escapes. Without the cast, UTF-8 bytes
      // from 0x80 up would be negative where char is signed, and would be refused here too.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      char e = s_[at_++];
      if (e == 'u') {
        if (at_ + 4 > s_.size()) return false;
        *out += static_cast<char>(std::stoi(s_.substr(at_, 4), nullptr, 16));
        at_ += 4;
      } else if (std::strchr("\"\\/", e) != nullptr) {
        *out += e;
      } else {
        return false;
      }
    }
    // Steps over the closing quote. If the text ended first, at_ equals the size and the string is
    // refused as unterminated.
    return at_++ < s_.size();
  }
  bool value(Json* out) {
    space();
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    if (c == '{') {
      out->kind = Json::kObject;
      ++at_;
      space();
      // The empty object is handled before the loop, because the loop demands a key each time
      // round. That is also what refuses a comma before the closing brace.
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      for (;;) {
        space();
        std::string key;
        if (!string(&key)) return false;
        space();
        if (at_ >= s_.size() || s_[at_++] != ':') return false;
        Json v;
        if (!value(&v)) return false;
        out->members.emplace_back(key, v);
        space();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        return at_ < s_.size() && s_[at_++] == '}';
      }
    }
    if (c == '[') {
      out->kind = Json::kArray;
      ++at_;
      space();
      // As for objects: the loop demands a value, so "[]" is taken here while "[1,]" fails when
      // value() meets the bracket.
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      for (;;) {
        Json v;
        if (!value(&v)) return false;
        out->items.push_back(v);
        space();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        return at_ < s_.size() && s_[at_++] == ']';
      }
    }
    if (c == '"') {
      out->kind = Json::kString;
      return string(&out->text);
    }
    if (literal("true") || literal("false")) {
      out->kind = Json::kBool;
      // Both words end in e, so the letter before it decides: u in "true", s in "false".
      out->text = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u' ? "true" : "false";
      return true;
    }
    if (literal("null")) return true;
    // Whole numbers only. Reading 1.5 stops at the point, and the caller then fails because
    // neither a comma nor a closing bracket follows. The digits are kept as text, so a test
    // compares them exactly with std::to_string().
    size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_]))) ++at_;
    if (at_ == start) return false;
    out->kind = Json::kNumber;
    out->text = s_.substr(start, at_ - start);
    return true;
  }

  const std::string& s_;
  size_t at_ = 0;
};

// RFC 4180 rows: quoted fields may hold commas, quotes (doubled) and line
// ends.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  // A row is stored when its line end is met, so a last line without one is not returned and shows
  // up as a wrong row count.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
    } else {
      field += c;
    }
  }
  return rows;
}

// What every format must give back for the fixture's records, field by
// field, in listing order (database, then record).
struct Expected {
  // Points at a File of the test, which must outlive this entry.
  const File* file;
  int database;
  const char* date;    // "" when the record has no full year
  const char* levels;  // space-separated
};

TEST_F(Catalog, EachExportFormatReadsBackAsTheRecords) {
  // A directory with a comma and a quote, which CSV must quote.
  const File odd = {"Q.ZIP", "C:\\A,\"B\"\\", 7, 2, 29, 2000, 0x01, 0, 0, 1};
  std::string rec = file_rec(odd);
  ASSERT_EQ(orda({"add", "FILES_" + std::to_string(storecheck::catalog_database(odd.name)), odd.name}, to_hex(rec)).code,
            0);
  // These repeat the records of SetUp() and must change along with them.
  const File a = {"A.TXT", "C:\\BBS\\DOCS\\", 99, 12, 1, 93, 0x80, 7, 0, 1};
  const File zip = {"ABC.ZIP", "C:\\BBS\\UTIL\\", 1234, 7, 15, 1993, 0xE0, 0, 0, 0};
  const File exe = {"ABC.EXE", "D:\\CD\\", 5000000, 1, 2, 1994, 0xFF, 0, 1, 0};
  std::vector<Expected> expected = {{&a, 1, "", "0"},
                                    {&zip, 4, "1993-07-15", "0 1 2"},
                                    {&exe, 4, "1994-01-02", "0 1 2 3 4 5 6 7"},
                                    {&odd, storecheck::catalog_database("Q.ZIP"), "2000-02-29", "7"}};
  // The number of the database for Q.ZIP is computed, so its place has to be sorted out. The sort
  // must be stable: ABC.ZIP and ABC.EXE share database 4 and have to stay in the order they were
  // added, and Q.ZIP, added last, belongs after any record it shares a database with.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Expected& x, const Expected& y) { return x.database < y.database; });

  Outcome o = orda({"catalog", dir_.path(), "--format=json"});
  ASSERT_EQ(o.code, 0) << o.err;
  Json listing;
  ASSERT_TRUE(JsonReader(o.out).read(&listing)) << o.out;
  ASSERT_EQ(listing.kind, Json::kArray);
  ASSERT_EQ(listing.items.size(), expected.size()) << o.out;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Json& j = listing.items[i];
    const Expected& e = expected[i];
    EXPECT_EQ(j["database"].text, std::to_string(e.database));
    EXPECT_EQ(j["name"].text, e.file->name);
    EXPECT_EQ(j["directory"].text, e.file->dir);
    // The kind is checked as well as the text, since a quoted "1234" would have the same text as
    // the number.
    EXPECT_EQ(j["size"].kind, Json::kNumber);
    EXPECT_EQ(j["size"].text, std::to_string(e.file->size));
    EXPECT_EQ(j["year"].text, std::to_string(e.file->year));
    EXPECT_EQ(j["month"].text, std::to_string(e.file->month));
    EXPECT_EQ(j["day"].text, std::to_string(e.file->day));
    // A.TXT has the year 93, from which no full date can be made: JSON then gives null, not an
    // empty string. The text of a null is empty, so the next check holds for both kinds.
    EXPECT_EQ(j["date"].kind, *e.date ? Json::kString : Json::kNull);
    EXPECT_EQ(j["date"].text, e.date);
    std::string levels;
    for (const Json& l : j["levels"].items) levels += (levels.empty() ? "" : " ") + l.text;
    EXPECT_EQ(levels, e.levels);
    EXPECT_EQ(j["origin"].text, e.file->origin == 7 ? "listing" : "disk");
    EXPECT_EQ(j["cdrom"].text, e.file->cdrom ? "true" : "false");
    EXPECT_EQ(j["dc4"].text, e.file->dc4 ? "true" : "false");
  }

  for (const char* format : {"csv", "tsv"}) {
    o = orda({"catalog", dir_.path(), "--format", format});
    ASSERT_EQ(o.code, 0) << o.err;
    std::vector<std::vector<std::string>> rows;
    if (std::string(format) == "csv") {
      rows = read_csv(o.out);
    } else {
      std::istringstream lines(o.out);
      std::string line;
      while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        size_t at = 0;
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
          cells.push_back(line.substr(at, tab - at));
        // The cell after the last tab is added even when it is empty, so the number of cells is
        // the number of tabs plus one.
        cells.push_back(line.substr(at));
        rows.push_back(cells);
      }
    }
    ASSERT_EQ(rows.size(), expected.size() + 1) << o.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"database", "name", "directory", "size", "year", "month", "day",
                                                 "date", "levels", "origin", "cdrom", "dc4", "deleted"}));
    for (size_t i = 0; i < expected.size(); ++i) {
      const Expected& e = expected[i];
      std::string levels = e.levels;
      // Levels are separated by commas in tsv, as in 0,1,2, but by blanks in csv, where a comma
      // would divide fields.
      std::replace(levels.begin(), levels.end(), ' ', std::string(format) == "csv" ? ' ' : ',');
      EXPECT_EQ(rows[i + 1],
                (std::vector<std::string>{std::to_string(e.database), e.file->name, e.file->dir,
                                          std::to_string(e.file->size), std::to_string(e.file->year),
                                          std::to_string(e.file->month), std::to_string(e.file->day), e.date, levels,
                                          e.file->origin == 7 ? "listing" : "disk", e.file->cdrom ? "true" : "false",
                                          e.file->dc4 ? "true" : "false", "false"}))
          << format << " row " << i + 1;
    }
  }
}

// Names and directories are CP437 bytes: the exports show their characters
// (a tab as its glyph, never as a control character), --raw and the text
// table the escapes.
TEST_F(Catalog, ExportsShowCp437Characters) {
  // The literal is split because a hex escape takes as many hex digits as follow, and B is one:
  // unsplit, it would read as \xE1B.
  const File odd = {"S\xE1" "B.ZIP", "D:\\A\tB\xB3\\", 1, 1, 1, 1990, 0x80, 0, 0, 0};
  ASSERT_EQ(orda({"add", "FILES_" + std::to_string(storecheck::catalog_database(odd.name)), odd.name},
                 to_hex(file_rec(odd)))
                .code,
            0);
  // The fragments include the separators on both sides, so a whole field is matched, not part of a
  // longer one. JSON doubles each backslash, those of the \xHH escapes too. The last case has no
  // --raw: the table shows escapes by itself.
  struct Case {
    std::vector<std::string> args;
    std::string name, dir;
  } cases[] = {
      {{"--format", "tsv"}, "\tS\u00DFB.ZIP\t", "\tD:\\A\u25CBB\u2502\\\t"},
      {{"--format", "csv"}, ",S\u00DFB.ZIP,", ",D:\\A\u25CBB\u2502\\,"},
      {{"--format", "json"}, "\"S\u00DFB.ZIP\"", "\"D:\\\\A\u25CBB\u2502\\\\\""},
      {{"--format", "tsv", "--raw"}, "\tS\\xE1B.ZIP\t", "\tD:\\A\\x09B\\xB3\\\t"},
      {{"--format", "json", "--raw"}, "\"S\\\\xE1B.ZIP\"", "\"D:\\\\A\\\\x09B\\\\xB3\\\\\""},
      {{}, " S\\xE1B.ZIP ", " D:\\A\\x09B\\xB3\\ "},
  };
  for (const Case& c : cases) {
    // Level 0 is set in all four records, so the filter drops none of them and the odd one is
    // looked for among the rest.
    std::vector<std::string> args = {"catalog", dir_.path(), "--level", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = orda(args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(c.name), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(c.dir), std::string::npos) << o.out;
  }
}

// Every byte from 0x80 up, and a few control bytes, in a name and a
// directory: what an export shows, the raw byte and its \xHH escape each
// find exactly the record, as a name, in a pattern and as --dir.
TEST_F(Catalog, ExportedTextFindsTheStoredBytes) {
  // One script for each database, so that 129 of the 132 records are added in five runs instead of
  // 129. The three with a byte below 0x20 get a run of their own.
  std::string batch[5];
  std::vector<std::string> names;
  for (int b = 0x80; b <= 0xFF; ++b) names.push_back(std::string("S") + static_cast<char>(b) + "B.ZIP");
  for (int b : {0x01, 0x09, 0x1F, 0x7F}) names.push_back(std::string("C") + static_cast<char>(b) + "B.ZIP");
  for (const std::string& name : names) {
    const std::string dir = "D:\\A" + name.substr(1, 1) + "\\";
    const File f = {name.c_str(), dir.c_str(), 1, 1, 1, 1990, 0x80, 0, 0, 0};
    const std::string db = "FILES_" + std::to_string(storecheck::catalog_database(name));
    // A batch line is split at blanks and tabs.
    if (static_cast<unsigned char>(name[1]) < 0x20)
      ASSERT_EQ(orda({"add", db, name}, to_hex(file_rec(f))).code, 0);
    else
      batch[storecheck::catalog_database(name)] += "add " + name + " " + to_hex(file_rec(f)) + "\n";
  }
  for (int n = 0; n < 5; ++n) ASSERT_EQ(orda({"batch", "FILES_" + std::to_string(n)}, batch[n]).code, 0);

  // The two wildcards stand for the first letter and the odd byte, one stored byte each, even
  // where the export shows that byte as several UTF-8 bytes. ABC.ZIP has no B in third place, so
  // the fixture's own records stay out of the count.
  Outcome o = orda({"catalog", dir_.path(), "?" "?B.ZIP", "--format", "json"});
  ASSERT_EQ(o.code, 0) << o.err;
  Json listing;
  ASSERT_TRUE(JsonReader(o.out).read(&listing)) << o.out;
  ASSERT_EQ(listing.items.size(), names.size());
  std::map<std::string, std::string> shown;  // stored name -> exported name
  for (const Json& j : listing.items) {
    const std::string text = j["name"].text;
    for (unsigned char c : text + j["directory"].text) ASSERT_TRUE(c >= 0x20 && c != 0x7F) << text;
    // Goes back from the exported text to the stored name: cp437_bytes() must turn the shown
    // characters into exactly the bytes that were added.
    std::string stored;
    for (const std::string& name : names)
      if (text.size() > 2 && text.front() == name.front() && text.compare(text.size() - 5, 5, "B.ZIP") == 0 &&
          catalogue::cp437_bytes(text) == name)
        stored = name;
    ASSERT_FALSE(stored.empty()) << text;
    shown[stored] = text;
  }
  // Had two exported names led back to the same stored one, the map would be smaller; equal sizes
  // mean that each name was exported once.
  ASSERT_EQ(shown.size(), names.size());

  // Each way of typing each name, as a name and in a pattern: one call
  // for all of them, which must list every record once.
  auto forms = [&](const std::string& name) {
    char escape[8];
    // The cast keeps the value within two digits: a negative char would be widened and printed as
    // FFFFFFE1 instead of E1.
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(name[1]));
    return std::vector<std::string>{shown[name], name, name.substr(0, 1) + escape + "B.ZIP"};
  };
  // The heading line is not a record.
  auto rows = [](const std::string& tsv) { return std::count(tsv.begin(), tsv.end(), '\n') - 1; };
  for (int form = 0; form < 3; ++form) {
    for (bool wild : {false, true}) {
      std::vector<std::string> line = {"catalog", dir_.path(), "--format", "tsv"};
      for (const std::string& name : names) {
        const std::string typed = forms(name)[form];
        // The wildcard replaces only the Z of the extension, so the odd byte must still be matched
        // as typed, but now by the pattern scan and not by the index.
        line.push_back(wild ? typed.substr(0, typed.size() - 3) + "?IP" : typed);
      }
      o = orda(line);
      // Exit code 0 rules out a name without a match, and the row count then rules out extra or
      // repeated records.
      EXPECT_EQ(o.code, 0) << form << wild << o.err;
      EXPECT_EQ(rows(o.out), static_cast<long>(names.size())) << form << wild;
    }
  }
  // --dir, for a sample of the bytes.
  for (size_t i = 0; i < names.size(); i += 9) {
    for (const std::string& typed : forms(names[i])) {
      // Cuts off the first letter and the five of "B.ZIP", six in all, which leaves the odd
      // character in whichever form it was typed. The directory is given in lower case and without
      // its final backslash, and must match all the same.
      const std::string dir = "d:\\a" + typed.substr(1, typed.size() - 6);
      o = orda({"catalog", dir_.path(), "--format", "tsv", "--dir", dir});
      EXPECT_EQ(o.code, 0) << dir << o.err;
      EXPECT_EQ(rows(o.out), 1) << dir;
      EXPECT_NE(o.out.find("\t" + shown[names[i]] + "\t"), std::string::npos) << dir << "\n" << o.out;
    }
  }
}

// A run at work or killed leaves a marker saying where the last complete
// catalogue is. The listing shows that catalogue and says why, whether a
// run holds the lock or not, and changes no file; a marker that names no
// database set aside is no unfinished run.
TEST_F(Catalog, ShowsTheLastCompleteCatalogueWhileARunIsUnfinished) {
  // The fixture's catalogue becomes the previous one; the new one holds
  // one record, in database 0, so far.
  std::string fresh;
  // The database follows from the name and cannot be chosen, so names N0.TXT, N1.TXT and so on are
  // tried until one selects database 0.
  for (int i = 0; fresh.empty(); ++i)
    if (storecheck::catalog_database("N" + std::to_string(i) + ".TXT") == 0) fresh = "N" + std::to_string(i) + ".TXT";
  // Each FILES_n pair becomes OFILES_n, the set put aside, and an empty FILES_n takes its place.
  for (int n = 0; n < 5; ++n) {
    const std::string db = "FILES_" + std::to_string(n);
    for (const char* ext : {".CTL", ".IDX"})
      ASSERT_EQ(std::rename((dir_ / db + ext).c_str(), (dir_ / "O" + db + ext).c_str()), 0);
    ASSERT_EQ(orda({"create", db}).code, 0);
  }
  const File f = {fresh.c_str(), "C:\\NEW\\", 1, 1, 1, 1999, 0x80, 0, 0, 0};
  ASSERT_EQ(orda({"add", "FILES_0", fresh}, to_hex(file_rec(f))).code, 0);
  const std::vector<std::string> old = {"A.TXT", "ABC.ZIP", "ABC.EXE"};

  struct Case {
    // The position of a letter is the number of its database. With "FRF" database 0 is read from
    // the new set, giving the fresh file, and database 1 from the set put aside, giving A.TXT.
    // With "OR" database 0 is the old, empty one, and ABC.ZIP and ABC.EXE are not listed, since
    // the marker does not reach database 4.
    const char* marker;  // nullptr: none
    // Whether a run is at work. For the same marker "OOOOO" the listing is the same, but the exit
    // code is 0 with the lock held and 4 without it.
    bool locked;
    std::vector<std::string> args;
    int code;
    const char* err;  // a fragment of standard error, "" for none at all
    std::vector<std::string> names;
    bool ctl_1_renamed = false;
  } cases[] = {
      {nullptr, false, {}, 0, "", {fresh}},
      {nullptr, false, {"--old"}, 0, "", old},
      {"OOOOO", false, {}, 4, "did not finish (TALLYDEX.RUN reads \"OOOOO\")", old},
      {"OOOOO", false, {"A.TXT"}, 4, "did not finish", {"A.TXT"}},
      {"OOOOO", false, {"*.ZIP"}, 4, "did not finish", {"ABC.ZIP"}},
      {"OOOOO", false, {"--old"}, 4, "no older catalogue is kept", {}},
      {"OOOOO", true, {}, 0, "is rebuilding the catalogue", old},
      {"OOOOO", true, {"--old"}, 2, "no older catalogue is kept", {}},
      {nullptr, true, {}, 0, "is rebuilding the catalogue", {fresh}},
      // A marker that names nothing set aside: the run's catalogue was
      // complete, only the marker could not be deleted.
      {"FFFFF", false, {}, 0, "", {fresh}},
      // FILES_1.CTL renamed, FILES_1.IDX not yet.
      {"OR", false, {}, 4, "did not finish", {"A.TXT"}, true},
      {"FRF", false, {}, 4, "did not finish", {fresh, "A.TXT"}, true},
  };
  const std::string lock_path = dir_ / "TALLYDEX.LCK";
  for (const Case& c : cases) {
    // Clears the marker of the previous case; in the first there is none to remove, so the result
    // is ignored.
    std::remove((dir_ / "TALLYDEX.RUN").c_str());
    if (c.marker != nullptr) write_file(dir_ / "TALLYDEX.RUN", c.marker);
    if (c.ctl_1_renamed) {
      ASSERT_EQ(std::rename((dir_ / "FILES_1.CTL").c_str(), (dir_ / "SAVED").c_str()), 0);
    }
    int lock = -1;
    if (c.locked) {
      // The lock file stays behind after the first locked case, so the later unlocked cases also
      // show that the file alone does not count as a run at work.
      lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_len = 1;
      // An ordinary fcntl lock would be dropped as soon as this process closed any descriptor of
      // the file, and snapshot() below reads the lock file along with the others. A lock of the
      // open file description lasts until this descriptor is closed. It needs l_pid to be zero,
      // which the empty initialiser provides.
      ASSERT_EQ(::fcntl(lock, F_OFD_SETLK, &fl), 0);
    }
    // Taken once the marker, the rename and the lock file are in place, so a later difference can
    // only come from the listing.
    const std::string before = snapshot(dir_.path());
    std::vector<std::string> args = {"catalog", dir_.path(), "--format", "tsv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = orda(args);
    const std::string label = std::string(c.marker ? c.marker : "-") + (c.locked ? " locked " : " ") +
                              (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(o.code, c.code) << label << "\n" << o.err;
    if (*c.err == 0) {
      EXPECT_EQ(o.err, "") << label;
    } else {
      EXPECT_NE(o.err.find(c.err), std::string::npos) << label << "\n" << o.err;
    }
    std::vector<std::string> names;
    std::istringstream lines(o.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      const size_t tab = line.find('\t');
      names.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    // Both sides are sorted because this test is about which records are shown, not their order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << label;
    EXPECT_EQ(snapshot(dir_.path()), before) << label;
    // Closing the descriptor gives up the lock before the next case.
    if (lock >= 0) ::close(lock);
    if (c.ctl_1_renamed) {
      // The cases share one directory, so the renamed data file goes back before the next one
      // starts.
      ASSERT_EQ(std::rename((dir_ / "SAVED").c_str(), (dir_ / "FILES_1.CTL").c_str()), 0);
    }
  }
}

}  // namespace
}  // namespace orda_tool_test
