// Start-up: arguments, home directory, KV.CNF, where KVDIR.BBS is found, and
// the directory list with its echo lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// One directory with no listing: every database stays empty.
// One area whose listing names no file.
void empty_catalogue(const Tree& t) {
  t.file("KV/KVDIR.BBS", "A D:\\E\r\n");
  // The listing exists but is empty, so the directory is processed normally and adds no record.
  t.file("E/FILES.BBS", "");
}

// Whole console of a successful run over empty_catalogue. lan is the database directory as the REN
// lines show it, final backslash included, or empty for bare file names. The CD-ROM line is
// expected even when there is nothing to carry over.
std::string empty_run(const std::string& lan, bool cd, bool first = true) {
  return std::string(kBanner) + "\nA    D:\\E\\" + init_text() + ren_lines(lan, first) +
         (cd ? "\nLoading CD-ROM files from old database" : "") +
         "\nProcessing directory: D:\\E\\" + totals(0, 0, 0, 0);
}

TEST(Startup, SizeArgumentChoosesTheIndexSize) {
  struct Case {
    std::vector<std::string> args;
    bool cd;
    size_t slots;
  };
  // Zero, negative and non-numeric sizes get the smallest index, and the CD switch works in either
  // case and on either side of the number. 80000 gets fewer slots than 65535, which fits a count
  // held in 16 bits: 80000 - 65536 = 14464.
  const Case cases[] = {
      {{}, false, 313},           {{"5000"}, false, 1051},       {{"0"}, false, 313},
      {{"80000"}, false, 4127},   {{"65535"}, false, 16127},     {{"/cd", "9000"}, true, 4127},
      {{"9000", "/CD"}, true, 4127}, {{"junk", "-3"}, false, 313},
  };
  for (const Case& c : cases) {
    Tree t;
    empty_catalogue(t);
    const Result r = t.run(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(0, r.code) << label;
    EXPECT_EQ(empty_run("D:\\KV\\", c.cd), r.out) << label;
    for (int n = 0; n < 5; ++n) {
      // An index entry takes 6 bytes and the file has one entry more than its slots: for 313
      // slots, 314 * 6 = 1884 bytes, all zero while the database is empty.
      EXPECT_EQ(std::string((c.slots + 1) * 6, '\0'),
                t.contents("KV/FILES_" + std::to_string(n) + ".IDX"))
          << label << " database " << n;
      // Even an empty database holds one zeroed block the length of a record.
      EXPECT_EQ(std::string(112, '\0'), t.contents("KV/FILES_" + std::to_string(n) + ".CTL"));
    }
  }
}

TEST(Startup, HomeDirectory) {
  {  // unset: the current directory, as DOS shows it
    Tree t;
    empty_catalogue(t);
    // "-KVPATH" takes the variable out of the environment, and the last argument is the directory
    // the program starts in.
    const Result r = t.run({}, {"-KVPATH"}, "KV");
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(empty_run("D:\\KV\\", false), r.out);
    EXPECT_TRUE(t.exists("KV/FILES_4.IDX"));
  }
  {  // lower case, no final backslash
    Tree t;
    empty_catalogue(t);
    const Result r = t.run({}, {"KVPATH=d:\\kv"});
    EXPECT_EQ(empty_run("D:\\KV\\", false), r.out);
    EXPECT_TRUE(t.exists("KV/FILES_0.CTL"));
  }
  {  // empty: everything in the current directory
    Tree t;
    empty_catalogue(t);
    const Result r = t.run({}, {"KVPATH="}, "KV");
    EXPECT_EQ(0, r.code);
    // Unlike the unset case, the REN lines carry no directory, yet the files still land in KV
    // because the program was started there.
    EXPECT_EQ(empty_run("", false), r.out);
    EXPECT_TRUE(t.exists("KV/FILES_0.CTL"));
    EXPECT_TRUE(t.exists("KV/FILES_4.IDX"));
  }
  {  // too long to hold: refused, nothing written
    Tree t;
    empty_catalogue(t);
    // The value as given is 3 + 76 = 79 characters and would fit; the added final backslash takes
    // it one over, so the limit applies to the normalised path.
    const std::string long_path = "D:\\" + std::string(76, 'K');  // 80 once normalised
    const Result r = t.run({}, {"KVPATH=" + long_path});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(std::string(kBanner) + "\nERROR: KVPATH does not fit in 79 characters: " +
                  long_path + "\\\n",
              r.out);
    EXPECT_FALSE(t.exists("KV/FILES_0.CTL"));
  }
}

TEST(Startup, KvCnfLines) {
  Tree t;
  t.file("BBS/KVDIR.BBS", "A D:\\E\r\n");
  t.file("E/FILES.BBS", "");
  // Of the directories named by LR= lines only this one is made, so a run that chose another could
  // not create its databases.
  t.dir("DATA");
  const std::string too_long = "LR=D:\\" + std::string(80, 'X');
  // The second LR= line wins over the first, in lower case too. The lines after it must change
  // nothing: a space before the equals sign, a path without a drive, a relative path, an unknown
  // key, a key with no value. Only the overlong line is reported. KVDIR.BBS lies in D:\BBS alone,
  // so the run also depends on BB= being obeyed.
  t.file("KV/KV.CNF",
         "; host configuration\r\n"
         "BB=D:\\BBS\r\n"
         "LR=D:\\FIRST\r\n"
         "lr=d:\\data\r\n"
         "LR = D:\\SPACED\r\n"
         "LR=\\ROOTED\r\n"
         "BB=.\\DOT\r\n"
         "XX=D:\\OTHER\r\n"
         "LR\r\n" +
             too_long + "\r\n");
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(std::string(kBanner) + "\nKV.CNF: path longer than 79 characters, line ignored: " +
                too_long + "\nA    D:\\E\\" + init_text() + ren_lines("D:\\DATA\\", true) +
                "\nProcessing directory: D:\\E\\" + totals(0, 0, 0, 0),
            r.out);
  EXPECT_TRUE(t.exists("DATA/FILES_0.CTL"));
  EXPECT_FALSE(t.exists("KV/FILES_0.CTL"));
}

TEST(Startup, KvCnfStartingWithCtrlZIsEmpty) {
  Tree t;
  empty_catalogue(t);
  // The directory exists, so finding no database in it shows that the LR= line was ignored, not
  // that it failed.
  t.dir("DATA");
  // Ctrl-Z marks the end of a DOS text file, so nothing after it counts.
  t.file("KV/KV.CNF", "\x1aLR=D:\\DATA\r\n");
  const Result r = t.run();
  EXPECT_EQ(empty_run("D:\\KV\\", false), r.out);
  EXPECT_TRUE(t.exists("KV/FILES_0.CTL"));
  EXPECT_FALSE(t.exists("DATA/FILES_0.CTL"));
}

TEST(Startup, KvdirInNeitherPlace) {
  Tree t;
  t.file("KV/KV.CNF", "BB=D:\\BBS\r\n");
  const Result r = t.run();
  EXPECT_EQ(1, r.code);
  // The home directory is named first and the BB= directory second; the run stops before any
  // database is made.
  EXPECT_EQ(std::string(kBanner) + "\nERROR: cannot open D:\\KV\\KVDIR.BBS" +
                "\n                or D:\\BBS\\KVDIR.BBS\n",
            r.out);
  EXPECT_FALSE(t.exists("KV/FILES_0.CTL"));
}

TEST(Startup, NothingLoadable) {
  Tree t;
  // No line here yields a directory: indented or empty lines, group marks with nothing between
  // them, a "!!!" entry and a mark without a path. That ends the run early but with exit status 0.
  t.file("KV/KVDIR.BBS",
         " File areas\r\n\r\n.=A\r\n\t tabbed comment\r\n!!! D:\\NOACCESS\r\nB\r\n.\r\n");
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(std::string(kBanner) + "\nCannot find any files to process!\n", r.out);
  EXPECT_FALSE(t.exists("KV/FILES_0.CTL"));
}

TEST(Startup, DirectoryListAndItsMarks) {
  Tree t;
  // One file in each directory, so that its record shows the entry.
  for (const char* d : {"UTIL", "EXACT", "TOKEN", "GROUP", "GROUP2", "CD/DISK1", "NEWS", "NEW",
                        "MERGED", "LISTS"})
    t.dir(d);
  const struct { const char* dir; const char* name; } files[] = {
      {"UTIL", "U.ZIP"},     {"EXACT", "E.ZIP"},  {"TOKEN", "T.ZIP"}, {"GROUP", "G.ZIP"},
      {"GROUP2", "H.ZIP"},   {"CD/DISK1", "C.ZIP"}, {"NEWS", "N.ZIP"}, {"NEW", "W.ZIP"},
      {"MERGED", "M.ZIP"},
  };
  for (const auto& f : files) {
    t.file(std::string(f.dir) + "/" + f.name, "x");
    // CD/DISK1 gets no FILES.BBS, because its KVDIR.BBS line names a listing elsewhere in the
    // third comma field.
    if (std::string(f.dir) != "CD/DISK1")
      t.file(std::string(f.dir) + "/FILES.BBS", std::string(f.name) + "  a file\r\n");
  }
  t.file("LISTS/DISK1.LST", "C.ZIP  on the disc\r\n");
  // Between ". = B" and ".=" the group's mark replaces the line's own, so Z becomes =B; X3 counts
  // as its last character, 3. The \x14 literal is split because the D after it would be read as
  // another hex digit. D:\MERGED is listed twice: both lines are echoed, but the directory is
  // processed once.
  t.file("KV/KVDIR.BBS",
         " File areas\r\n"
         "A D:\\UTIL\r\n"
         "=A d:\\exact\r\n"
         "X3 D:\\TOKEN   trailing words\r\n"
         ". = B\r\n"
         "Z D:\\GROUP\r\n"
         ".=\r\n"
         "7 D:\\GROUP2\r\n"
         ".\r\n"
         "A D:\\CD\\DISK1,Games,D:\\LISTS\\DISK1.LST,cd\r\n"
         "0 \x14" "D:\\NEWS\r\n"
         "1 D:\\NEW,x\r\n"
         "5 D:\\MERGED\r\n"
         "=9 d:\\merged,x,D:\\OTHER.LST,CD\r\n");
  const Result r = t.run();
  EXPECT_EQ(0, r.code);
  const std::string echo =
      "\nA    D:\\UTIL\\\n=A   D:\\EXACT\\\n3    D:\\TOKEN\\\n=B   D:\\GROUP\\\n7    D:\\GROUP2\\"
      "\nA    D:\\CD\\DISK1\\\n0    D:\\NEWS\\\n1    D:\\NEW\\\n5    D:\\MERGED\\\n=9   D:\\MERGED\\";
  std::string processing;
  for (const char* d : {"UTIL", "EXACT", "TOKEN", "GROUP", "GROUP2", "CD\\DISK1", "NEWS", "NEW",
                        "MERGED"})
    processing += std::string("\nProcessing directory: D:\\") + d + "\\";
  EXPECT_EQ(std::string(kBanner) + echo + init_text() + ren_lines("D:\\KV\\", true) + processing +
                totals(9, 9, 0, 0),
            r.out);

  const auto cat = t.catalogue();
  struct Want { const char* name; const char* path; const char* bits; int cdrom, dc4; };
  // The bits run from the left, 0 to 9 and then A onward. A plain mark sets its own bit and all
  // below it, so 3 gives F0; "=" sets one bit alone, so =B is bit 11, 0010. The merged directory
  // combines 5 (FC00) with =9 (0040) into FC40, and the CD field of its second line does not make
  // it a CD-ROM area.
  const Want want[] = {
      {"U.ZIP", "D:\\UTIL\\", "FFE0000000000000", 0, 0},
      {"E.ZIP", "D:\\EXACT\\", "0020000000000000", 0, 0},
      {"T.ZIP", "D:\\TOKEN\\", "F000000000000000", 0, 0},
      {"G.ZIP", "D:\\GROUP\\", "0010000000000000", 0, 0},
      {"H.ZIP", "D:\\GROUP2\\", "FF00000000000000", 0, 0},
      {"C.ZIP", "D:\\CD\\DISK1\\", "FFE0000000000000", 1, 0},
      {"N.ZIP", "D:\\NEWS\\", "8000000000000000", 0, 1},
      {"W.ZIP", "D:\\NEW\\", "C000000000000000", 0, 0},
      {"M.ZIP", "D:\\MERGED\\", "FC40000000000000", 0, 0},
  };
  ASSERT_EQ(9u, cat.size());
  for (const Want& w : want) {
    // Checked before at(), so that a missing record is reported by name instead of by an
    // exception.
    ASSERT_EQ(1u, cat.count(w.name)) << w.name;
    const Rec& rec = cat.at(w.name);
    EXPECT_EQ(w.path, rec.path) << w.name;
    EXPECT_EQ(w.bits, rec.bits) << w.name;
    EXPECT_EQ(w.cdrom, rec.cdrom) << w.name;
    EXPECT_EQ(w.dc4, rec.dc4) << w.name;
    EXPECT_EQ(0, rec.origin) << w.name;
  }
}

}  // namespace
}  // namespace tdx
