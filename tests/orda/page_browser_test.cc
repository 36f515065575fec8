// The catalogue page in a real browser: headless Chromium, driven through
// chromedriver by a small Selenium program (page_probe.py), on a page that
// `orda catalog --format html` made from a catalogue TALLYDEX built. The
// probe only reports what the browser shows; this test decides. Where
// Chromium, chromedriver or Selenium is missing, or chromedriver does not
// start, the tests skip and say why.
#include <sys/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>

#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "catalogue/records.h"
#include "catalogue/cp437.h"
#include "catalogue/test_patterns.h"
#include "tests/orda/browser_session.h"
#include "tests/orda/publish_tree.h"


namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::run_program;
using test_support::ScratchDir;

// S 0xE1 B.ZIP as the exports show it: 0xE1 is CP437's sharp s.
const std::string kBeta = "S\xC3\x9F" "B.ZIP";

// One file of the catalogue as `--format json` lists it.
struct Listed {
  std::string name, directory;
  uint32_t size = 0;
};

// A JSON string's text from `at` (after its opening quote).
std::string json_text(const std::string& s, size_t at) {
  std::string out;
  for (; at < s.size() && s[at] != '"'; ++at) {
    if (s[at] != '\\') {
      out += s[at];
      continue;
    }
    char c = s[++at];
    if (c == 'u') {
      unsigned code = std::stoul(s.substr(at + 1, 4), nullptr, 16);
      at += 4;
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      out += c;  // \" \\ \/
    }
  }
  return out;
}

// The files of the export, one object a line.
std::vector<Listed> parse_json_export(const std::string& json) {
  std::vector<Listed> files;
  std::istringstream in(json);
  std::string line;
  while (std::getline(in, line)) {
    size_t name = line.find("\"name\": \"");
    if (name == std::string::npos) continue;
    Listed f;
    f.name = json_text(line, name + 9);
    f.directory = json_text(line, line.find("\"directory\": \"") + 14);
    f.size = static_cast<uint32_t>(std::stoul(line.substr(line.find("\"size\": ") + 8)));
    files.push_back(f);
  }
  return files;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class PageInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    why_not_ = missing_browser();
    if (!why_not_.empty()) return;
    tree_ = new ScratchDir("page-browser");
    build_catalogue(*tree_);
    driver_ = new LocalServer(kDriver, {"--port={port}"}, *tree_ / "chromedriver.log");
    why_not_ = driver_->why();
  }
  static void TearDownTestSuite() {
    delete driver_;
    driver_ = nullptr;
    delete tree_;
    tree_ = nullptr;
  }

  void SetUp() override {
    if (!why_not_.empty()) GTEST_SKIP() << "no browser to test the page in: " << why_not_;
  }

  // The catalogue of the publishing tree, its page and its export.
  static void build_catalogue(const ScratchDir& t) {
    Outcome o = build_publish_tree(t);
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    o = run_program(ORDA_BIN, {{"catalog", t / "KV", "--format", "html", "-o", t / "page.html", "--kvdir",
                                t / "KV/KVDIR.BBS"}, "", "", {}});
    ASSERT_EQ(o.code, 0) << o.err;
    o = run_program(ORDA_BIN, {{"catalog", t / "KV", "--format", "json"}, "", "", {}});
    ASSERT_EQ(o.code, 0) << o.err;
    files_ = parse_json_export(o.out);
    ASSERT_EQ(files_.size(), 9u) << o.out;
  }

  // Runs the probe in a fresh Chromium on the commands (tab-separated
  // fields, one command a line).
  static Answers probe(const std::string& commands, bool script = true) {
    static int profiles = 0;
    std::string profile = *tree_ / ("profile-" + std::to_string(++profiles));
    std::vector<std::string> args = {PAGE_PROBE, driver_->url(), profile};
    if (!script) args.push_back("--no-script");
    return run_probe(args, commands);
  }

  static std::string open_page() { return "open\tfile://" + *tree_ / "page.html" + "\n"; }

  // A pattern as the page reads it: without a dot, as DOS DIR does, for
  // any extension.
  static std::string web_pattern(const std::string& pattern) {
    return pattern.find('.') == std::string::npos ? pattern + ".*" : pattern;
  }

  // The names the page should show for a query, by the test's own reading
  // of the export: a DOS pattern by the tool's matcher (read as the page
  // reads it), else a part of the name in any case.
  static std::vector<std::string> expected_rows(const std::string& query) {
    std::vector<std::string> names;
    for (const Listed& f : files_) {
      bool hit = query.empty() ||
                 (catalogue::has_wildcards(query)
                      ? catalogue::dos_wildcard_match(catalogue::cp437_bytes(web_pattern(query)),
                                                      catalogue::cp437_bytes(f.name))
                                                  : lower(f.name).find(lower(query)) != std::string::npos);
      if (hit) names.push_back(f.name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names of "AREA<tab>NAME" rows, sorted.
  static std::vector<std::string> names_of(const std::vector<std::string>& rows) {
    std::vector<std::string> names;
    for (const std::string& r : rows) names.push_back(r.substr(r.find('\t') + 1));
    std::sort(names.begin(), names.end());
    return names;
  }

  static uint32_t size_of(const std::string& row) {
    std::string name = row.substr(row.find('\t') + 1);
    for (const Listed& f : files_)
      if (f.name == name) return f.size;
    ADD_FAILURE() << "no file " << name << " in the export";
    return 0;
  }

  static const Listed& file_named(const std::string& name) {
    for (const Listed& f : files_)
      if (f.name == name) return f;
    throw std::runtime_error("no file " + name);
  }

  static std::string why_not_;
  static ScratchDir* tree_;
  static LocalServer* driver_;
  static std::vector<Listed> files_;
};

std::string PageInBrowser::why_not_;
ScratchDir* PageInBrowser::tree_ = nullptr;
LocalServer* PageInBrowser::driver_ = nullptr;
std::vector<Listed> PageInBrowser::files_;

// Typed queries show the rows the test's own filter of the export picks;
// the page's matcher follows the table of pattern cases the tool's does,
// but for a pattern without a dot, which it reads as DOS DIR does (PK* as
// PK*.*), unlike the command line.
TEST_F(PageInBrowser, SearchShowsTheMatchesOfTheExport) {
  const char* queries[] = {"", "zip", "pk", "?????.*", "*", "pk*", "S?B.ZIP", "A&B", "nothing", "*.EXE", "*.ZIP"};
  const size_t n = sizeof queries / sizeof queries[0];
  std::vector<catalogue_test::PatternCase> cases = catalogue_test::read_pattern_cases(PATTERN_CASES);
  ASSERT_FALSE(cases.empty());
  // Parts of names, matched as the patterns are: only A to Z in either
  // case, the code page's other letters as they are (the split index's
  // search shares the rule).
  const struct {
    const char *part, *name;
    bool match;
  } parts[] = {{"zip", "A.ZIP", true}, {"\xC3\xA4", "\xC3\x84.ZIP", false}, {"\xC3\x84", "\xC3\x84.ZIP", true},
               {"\xC3\x9F" "b.z", kBeta.c_str(), true}, {"\xC3\xA9", "CAF\xC3\x89.TXT", false}};
  std::string commands = open_page() + "count\n";
  for (const char* q : queries) commands += std::string("type\t") + q + "\nrows\ncount\n";
  commands += "screenshot\t" SCREENSHOT "\n";
  for (const catalogue_test::PatternCase& c : cases) commands += "match\t" + c.pattern + "\t" + c.name + "\n";
  for (const auto& p : parts) commands += std::string("match\t") + p.part + "\t" + p.name + "\n";
  Answers a = probe(commands);
  ASSERT_EQ(a.size(), 3 + 3 * n + cases.size() + sizeof parts / sizeof parts[0]);
  EXPECT_EQ(a[1], std::vector<std::string>{"9 files"});
  for (size_t i = 0; i < n; ++i) {
    std::string q = queries[i];
    std::vector<std::string> want = expected_rows(q);
    EXPECT_EQ(names_of(a[3 + 3 * i]), want) << "query \"" << q << "\"";
    std::string count = q.empty() ? "9 files" : std::to_string(want.size()) + " of 9 files match";
    EXPECT_EQ(a[4 + 3 * i], std::vector<std::string>{count}) << "query \"" << q << "\"";
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const catalogue_test::PatternCase& c = cases[i];
    const bool dotless = catalogue::has_wildcards(c.pattern) && c.pattern.find('.') == std::string::npos;
    const bool want = dotless ? catalogue::dos_wildcard_match(catalogue::cp437_bytes(web_pattern(c.pattern)),
                                                              catalogue::cp437_bytes(c.name))
                              : c.match;
    EXPECT_EQ(a[3 + 3 * n + i], std::vector<std::string>{want ? "1" : "0"}) << c.pattern << " " << c.name;
  }
  for (size_t i = 0; i < sizeof parts / sizeof parts[0]; ++i)
    EXPECT_EQ(a[3 + 3 * n + cases.size() + i], std::vector<std::string>{parts[i].match ? "1" : "0"})
        << parts[i].part << " " << parts[i].name;
  // The rule is the page's own: the command line keeps DOS's.
  EXPECT_FALSE(catalogue::dos_wildcard_match("PK*", "PKZ204G.EXE"));
  EXPECT_EQ(names_of(a[3 + 3 * 5]), (std::vector<std::string>{"PKZ204G.EXE"}));
}

TEST_F(PageInBrowser, AreasInKvdirOrderAndColumnsSortBySize) {
  Answers a = probe(open_page() + "rows\nclick\t#area-2 th[data-sort=size] button\nrows\n"
                    "attr\t#area-1 th[data-sort=size]\taria-sort\n"
                    "click\t#area-3 th[data-sort=size] button\nrows\nattr\t#area-1 th[data-sort=size]\taria-sort\n");
  ASSERT_EQ(a.size(), 8u);
  // KVDIR.BBS order, names in byte order within an area.
  EXPECT_EQ(a[1], (std::vector<std::string>{
                      "area-1\tDOOM19S.ZIP", "area-1\tTETRIS.ZIP", "area-1\tZORK1.ZIP", "area-2\tA&B'C.ZIP",
                      "area-2\tARJ241.EXE", "area-2\tPKZ204G.EXE", "area-2\tREADME", "area-2\t" + kBeta,
                      "area-3\tGONE.ZIP"}));
  // One click sorts every area by size, ascending; the next, descending.
  for (int pass : {3, 6}) {
    const std::vector<std::string>& rows = a[pass];
    ASSERT_EQ(rows.size(), 9u);
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].substr(0, 6) != rows[i - 1].substr(0, 6)) continue;
      if (pass == 3) EXPECT_LE(size_of(rows[i - 1]), size_of(rows[i])) << rows[i - 1] << " before " << rows[i];
      else EXPECT_GE(size_of(rows[i - 1]), size_of(rows[i])) << rows[i - 1] << " before " << rows[i];
    }
  }
  EXPECT_EQ(a[4], std::vector<std::string>{"ascending"});
  EXPECT_EQ(a[7], std::vector<std::string>{"descending"});
}

// Keyboard and screen reader first, on the page as loaded: the search box
// comes first and has its label, the count is a status, the headings are
// column headers whose sort buttons work by key. Then the text: names with
// & and ', a directory with <, > and ", a title with &: each arrives whole
// in element text, attribute values and the script's data. Then print.
TEST_F(PageInBrowser, KeyboardEscapingAndPrint) {
  const std::string odd = "D:\\FILES\\<ODD>\"\\";
  Answers a = probe(open_page() + "tab\t1\ntext\tlabel[for=q]\nattr\t#count\trole\n"
                    "attr\t#area-1 th[data-sort=size]\tscope\ntab\t6\nkey\tENTER\nrows\n"
                    "text\t#area-2 tbody tr:nth-child(2) td.name\ndata\n"
                    "attr\tnav a[href='#area-3']\ttitle\ntext\t#area-3 .dir\ntext\t#area-1-h\n"
                    "text\t#area-3 caption\n"
                    "media\tprint\nshown\t#search\nshown\tnav\nshown\t#area-3 table.files\n");
  ASSERT_EQ(a.size(), 18u);
  EXPECT_EQ(a[1], std::vector<std::string>{"input\tq\t"}) << "the search box comes first";
  EXPECT_EQ(a[2], std::vector<std::string>{"Search file names"});
  EXPECT_EQ(a[3], std::vector<std::string>{"status"});
  EXPECT_EQ(a[4], std::vector<std::string>{"col"});
  // Past the descriptions switch and the three area links, the second
  // heading of the first table.
  EXPECT_EQ(a[5], std::vector<std::string>{"button\t\tSize"});
  ASSERT_EQ(a[7].size(), 9u) << "no markup of a name or directory made rows of its own";
  EXPECT_LE(size_of(a[7][0]), size_of(a[7][1]));
  EXPECT_LE(size_of(a[7][1]), size_of(a[7][2]));

  // The size sort put A&B'C.ZIP (3 bytes) second in its area.
  EXPECT_EQ(a[8], std::vector<std::string>{"A&B'C.ZIP"});
  std::vector<std::string> data = a[9];
  std::sort(data.begin(), data.end());
  EXPECT_EQ(data, expected_rows("")) << "the script's data holds every name as it is";
  EXPECT_EQ(a[10], std::vector<std::string>{odd});
  EXPECT_EQ(file_named("GONE.ZIP").directory, odd);
  EXPECT_EQ(a[11], std::vector<std::string>{odd});
  EXPECT_EQ(a[12], std::vector<std::string>{"Games & fun"});
  EXPECT_EQ(a[13], std::vector<std::string>{"Odd: 1 file, 12 KB"});

  EXPECT_EQ(a[15], std::vector<std::string>{"0"}) << "printed without the search box";
  EXPECT_EQ(a[16], std::vector<std::string>{"0"}) << "printed without the area links";
  EXPECT_EQ(a[17], std::vector<std::string>{"1"}) << "the last area prints too";
}

TEST_F(PageInBrowser, WithoutScriptTheWholeListShows) {
  Answers a = probe(open_page() + "rows\nshown\t#search\n", false);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(names_of(a[1]), expected_rows(""));
  EXPECT_EQ(a[2], std::vector<std::string>{"0"}) << "a search box that cannot search stays hidden";
}

// A board of 40 areas of 6 files (A01F1.ZIP .. A40F6.ZIP), described by
// their listings, dated 1995 but for three new ones (A05F2.ZIP today,
// A30F1.ZIP 2 days ago, A30F4.ZIP 5 days ago); only A37F3.ZIP's
// description holds "zebra". Published with --kvdir, --new 30 and a title.
class BoardInBrowser : public PageInBrowser {
 protected:
  static void SetUpTestSuite() {
    PageInBrowser::SetUpTestSuite();
    if (!why_not_.empty()) return;
    board_ = new ScratchDir("page-board");
    const ScratchDir& t = *board_;
    std::string kvdir = " Forty areas\r\n";
    const time_t now = std::time(nullptr);
    for (int a = 1; a <= 40; ++a) {
      char dir[16];
      std::snprintf(dir, sizeof dir, "A%02d", a);
      kvdir += "A   D:\\FILES\\" + std::string(dir) + ",Area_" + std::to_string(a) + "\r\n";
      std::string listing;
      for (int f = 1; f <= 6; ++f) {
        const std::string name = std::string(dir) + "F" + std::to_string(f) + ".ZIP";
        const std::string path = "FILES/" + std::string(dir) + "/" + name;
        t.file(path, std::string(a == 3 && f == 1 ? 1500000 : 100 * f, 'x'));
        long age_days = 10000;
        if (name == "A05F2.ZIP") age_days = 0;
        if (name == "A30F1.ZIP") age_days = 2;
        if (name == "A30F4.ZIP") age_days = 5;
        const timeval times[2] = {{now - age_days * 86400, 0}, {now - age_days * 86400, 0}};
        ::utimes((t / path).c_str(), times);
        listing += name + "  Area " + std::to_string(a) + " file " + std::to_string(f) +
                   (name == "A37F3.ZIP" ? ", a zebra crossing" : "") + "\r\n   second line of " + name + "\r\n";
      }
      t.file("FILES/" + std::string(dir) + "/FILES.BBS", listing);
    }
    t.file("KV/KVDIR.BBS", kvdir);
    Outcome o = run_program(TALLYDEX_BIN, {{}, "", t / "KV", {{"DOSDRIVE_D", t.path()}}});
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    o = run_program(ORDA_BIN, {{"catalog", t / "KV", "--format", "html", "-o", t / "board.html", "--kvdir",
                                t / "KV/KVDIR.BBS", "--new", "30", "--title", "The Test BBS"},
                               "", "", {{"DOSDRIVE_D", t.path()}}});
    ASSERT_EQ(o.code, 0) << o.err;
  }
  static void TearDownTestSuite() {
    delete board_;
    board_ = nullptr;
    PageInBrowser::TearDownTestSuite();
  }

  static std::string open_board() { return "open\tfile://" + *board_ / "board.html" + "\n"; }

  static ScratchDir* board_;
};

ScratchDir* BoardInBrowser::board_ = nullptr;

// Scrolled to the end, the search box takes a real click at its centre,
// the typed pattern (without a dot: any extension) leaves only its area,
// and the first match is in view.
TEST_F(BoardInBrowser, ScrolledSearchTakesARealClickAndShowsTheMatchesFirst) {
  Answers a = probe(open_board() + "scroll\tend\npointer\t#q\nkeys\tA37F*\nrows\ncount\ninview\n"
                    "shown\tnav a[href='#area-1']\nshown\tnav a[href='#area-37']\n");
  ASSERT_EQ(a.size(), 9u);
  EXPECT_EQ(a[2], (std::vector<std::string>{"input#q", "input#q"})) << "found at the box's centre, then focused";
  std::vector<std::string> want;
  for (int f = 1; f <= 6; ++f) want.push_back("area-37\tA37F" + std::to_string(f) + ".ZIP");
  EXPECT_EQ(a[4], want);
  EXPECT_EQ(a[5], std::vector<std::string>{"6 of 240 files match"});
  EXPECT_EQ(a[6], (std::vector<std::string>{"1", "A37F1.ZIP"})) << "the first match is in view";
  EXPECT_EQ(a[7], std::vector<std::string>{"0"}) << "areas without a match fold away in the list too";
  EXPECT_EQ(a[8], std::vector<std::string>{"1"});
}

// The descriptions switch finds what only a description holds; the page
// shows every description with its line breaks.
TEST_F(BoardInBrowser, DescriptionsAreShownAndSearchedOnRequest) {
  Answers a = probe(open_board() + "type\tzebra\nrows\ncheck\t#in-desc\nrows\ninview\n"
                    "text\t#area-2 tbody tr:nth-child(3) td.desc\ntext\th1\n");
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[2], std::vector<std::string>{}) << "names only: no file is called zebra";
  EXPECT_EQ(a[4], std::vector<std::string>{"area-37\tA37F3.ZIP"});
  EXPECT_EQ(a[5][0], "1");
  EXPECT_EQ(a[6], (std::vector<std::string>{"Area 2 file 3", "second line of A02F3.ZIP"}));
  EXPECT_EQ(a[7], std::vector<std::string>{"The Test BBS"});
}

// Only the new files, newest first; unticked, every file by name again.
TEST_F(BoardInBrowser, NewFilesViewShowsTheNewestFirst) {
  Answers a = probe(open_board() + "check\t#new-only\nrows\ncount\ninview\ncheck\t#new-only\ncount\n"
                    "text\t#area-30 tbody tr:first-child td.name\n");
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[2], (std::vector<std::string>{"area-5\tA05F2.ZIP", "area-30\tA30F1.ZIP", "area-30\tA30F4.ZIP"}));
  EXPECT_EQ(a[3], std::vector<std::string>{"3 new of 240 files match"});
  EXPECT_EQ(a[4][0], "1");
  EXPECT_EQ(a[6], std::vector<std::string>{"240 files"});
  EXPECT_EQ(a[7], std::vector<std::string>{"A30F1.ZIP"});
}

// At a phone's width no value wraps inside itself, the bar keeps to a fifth
// of the screen, and the box works scrolled as on a desktop.
TEST_F(BoardInBrowser, PhoneWidth) {
  Answers a = probe("phone\n" + open_board() + "bar\nwrapped\nscroll\tend\npointer\t#q\nkeys\tA03*\n"
                    "rows\ninview\nbar\nwrapped\n");
  ASSERT_EQ(a.size(), 11u);
  ASSERT_EQ(a[2].size(), 2u);
  EXPECT_LE(std::stod(a[2][0]) * 5, std::stod(a[2][1])) << "bar " << a[2][0] << " of " << a[2][1];
  EXPECT_EQ(a[3], std::vector<std::string>{}) << "values wrapped mid-token";
  EXPECT_EQ(a[5], (std::vector<std::string>{"input#q", "input#q"}));
  EXPECT_EQ(a[7].size(), 6u);
  EXPECT_EQ(a[8][0], "1");
  ASSERT_EQ(a[9].size(), 2u);
  EXPECT_LE(std::stod(a[9][0]) * 5, std::stod(a[9][1])) << "bar " << a[9][0] << " of " << a[9][1];
  EXPECT_EQ(a[10], std::vector<std::string>{});
}

}  // namespace
}  // namespace orda_tool_test
