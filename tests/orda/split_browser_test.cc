// The split catalogue in a real browser: index.html's search over every
// area, served by a web server on loopback that the test starts (python3's
// http.server) and driven in headless Chromium through chromedriver by
// split_probe.py. One site is what `orda catalog --split` makes of a
// catalogue TALLYDEX built (names with markup characters and a CP437 byte);
// another, made through the library with small shards, has enough names
// for the search to fetch shards as it needs them. Where the browser or the
// server cannot start, the tests skip and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/ascii.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "catalogue/records.h"
#include "catalogue/split_site.h"
#include "catalogue/cp437.h"
#include "catalogue/test_patterns.h"
#include "tests/orda/browser_session.h"
#include "tests/orda/publish_tree.h"


namespace orda_tool_test {
namespace {

using catalogue::CatalogEntry;
using catalogue::PageArea;
using test_support::Outcome;
using test_support::run_program;
using test_support::ScratchDir;

// S 0xE1 B.ZIP as the pages show it: 0xE1 is CP437's sharp s.
const std::string kBeta = "S\xC3\x9F" "B.ZIP";
const size_t kPerShard = 25;

// The many-names site: 12 areas of 60 files, names of six beginnings, some
// without an extension.
std::vector<PageArea> many_areas() {
  const char* starts[] = {"PK", "AR", "ZZ", "DO", "LH", "QM"};
  const char* extensions[] = {".ZIP", ".EXE", ".TXT", ""};
  std::vector<PageArea> areas;
  for (int i = 0; i < 12; ++i) {
    PageArea a;
    char dir[32];
    std::snprintf(dir, sizeof dir, "D:\\BIG\\AREA%02d\\", i);
    a.directory = dir;
    for (int j = 0; j < 60; ++j) {
      CatalogEntry e;
      char name[16];
      std::snprintf(name, sizeof name, "%s%04d%s", starts[(i * 7 + j) % 6], i * 100 + j, extensions[(i + j) % 4]);
      e.name = name;
      e.size = 1000 + j;
      e.year = 1995;
      e.month = 1;
      e.day = 2;
      e.date = "1995-01-02";
      e.levels_text = "0-10";
      a.files.push_back(e);
    }
    areas.push_back(a);
  }
  return areas;
}

// The pages' search rule by the test's own reading: a pattern as DOS DIR
// reads it (without a dot, PK* is PK*.*), else a part of the name in any
// case. Both are the stored bytes.
bool web_match(const std::string& query, const std::string& name) {
  if (!catalogue::has_wildcards(query)) return ascii_upper(name).find(ascii_upper(query)) != std::string::npos;
  return catalogue::dos_wildcard_match(query.find('.') == std::string::npos ? query + ".*" : query, name);
}

// What the index's search finds for a query: in the order of the
// upper-cased names, then of the areas. "NAME<tab>AREA HEADING".
std::vector<std::string> expected(const std::vector<PageArea>& areas, const std::string& query) {
  std::vector<std::pair<std::string, std::string>> found;
  for (size_t i = 0; i < areas.size(); ++i) {
    for (const CatalogEntry& e : areas[i].files) {
      if (web_match(query, e.name)) found.push_back({ascii_upper(e.name), e.name + "\t" + areas[i].directory});
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> rows;
  for (const auto& f : found) rows.push_back(f.second);
  return rows;
}

// "NAME<tab>AREA" of the probe's result lines (without the link).
std::vector<std::string> shown(const std::vector<std::string>& answer) {
  std::vector<std::string> rows;
  for (size_t i = 1; i < answer.size(); ++i) rows.push_back(answer[i].substr(0, answer[i].rfind('\t')));
  return rows;
}

std::string count_text(size_t found, size_t files) {
  if (found == 0) return "No file matches";
  std::string text = std::to_string(found) + " of " + std::to_string(files) + " files match";
  return found > 100 ? text + "; the first 100 are shown" : text;
}

std::vector<std::string> first_shown(std::vector<std::string> rows) {
  if (rows.size() > 100) rows.resize(100);
  return rows;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class SplitInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    why_not_ = missing_browser();
    if (!why_not_.empty()) return;
    tree_ = new ScratchDir("split-browser");
    build_sites(*tree_);
    server_ = new LocalServer(kPython, {"-m", "http.server", "{port}", "--bind", "127.0.0.1", "--directory",
                                        tree_->path()},
                              *tree_ / "server.log");
    why_not_ = server_->why();
    if (!why_not_.empty()) {
      why_not_ = "no web server: " + why_not_;
      return;
    }
    driver_ = new LocalServer(kDriver, {"--port={port}"}, *tree_ / "chromedriver.log");
    why_not_ = driver_->why();
  }
  static void TearDownTestSuite() {
    delete driver_;
    driver_ = nullptr;
    delete server_;
    server_ = nullptr;
    delete tree_;
    tree_ = nullptr;
  }

  void SetUp() override {
    if (!why_not_.empty()) GTEST_SKIP() << "no browser to test the pages in: " << why_not_;
  }

  static void build_sites(const ScratchDir& t) {
    Outcome o = build_publish_tree(t);
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    o = run_program(ORDA_BIN, {{"catalog", t / "KV", "--format", "html", "--split", t / "site", "--kvdir",
                                t / "KV/KVDIR.BBS"}, "", "", {}});
    ASSERT_EQ(o.code, 0) << o.err;
    many_ = many_areas();
    catalogue::PageInfo info;
    std::string error;
    ASSERT_TRUE(catalogue::write_split_site(t / "many", many_, info, &error, kPerShard)) << error;
  }

  static Answers probe(const std::string& commands) {
    static int profiles = 0;
    std::string profile = *tree_ / ("profile-" + std::to_string(++profiles));
    return run_probe({SPLIT_PROBE, driver_->url(), profile}, commands);
  }

  static std::string served(const std::string& page) { return server_->url() + "/" + page; }

  static std::string why_not_;
  static ScratchDir* tree_;
  static LocalServer* server_;
  static LocalServer* driver_;
  static std::vector<PageArea> many_;
};

std::string SplitInBrowser::why_not_;
ScratchDir* SplitInBrowser::tree_ = nullptr;
LocalServer* SplitInBrowser::server_ = nullptr;
LocalServer* SplitInBrowser::driver_ = nullptr;
std::vector<PageArea> SplitInBrowser::many_;

// Typed into the index, a query finds the files of every area; a result
// leads to its row on its area's page, in view and not under the search bar,
// whatever characters the name holds.
TEST_F(SplitInBrowser, SearchFindsEveryAreaAndLeadsToTheRow) {
  Answers a = probe("open\t" + served("site/index.html") +
                    "\ntype\t*.zip\nresults\nfollow\tZORK1.ZIP\nontop\ttr[id=\"ZORK1.ZIP\"]\n"
                    "open\t" + served("site/index.html") + "\ntype\ts?b*\nresults\nfollow\t" + kBeta +
                    "\nontop\ttr[id=\"" + kBeta + "\"]\n"
                    "open\t" + served("site/index.html") + "\ntype\ta&b\nresults\nfollow\tA&B'C.ZIP\n"
                    "ontop\ttr[id=\"A&B'C.ZIP\"]\n"
                    "open\t" + served("site/index.html") + "\ntype\tpk*\nresults\ntype\tpk\nresults\n"
                    "type\tnothing\nresults\n");
  ASSERT_EQ(a.size(), 22u);
  EXPECT_EQ(shown(a[2]), (std::vector<std::string>{"A&B'C.ZIP\tUtilities", "DOOM19S.ZIP\tGames & fun",
                                                  "GONE.ZIP\tOdd", kBeta + "\tUtilities",
                                                  "TETRIS.ZIP\tGames & fun", "ZORK1.ZIP\tGames & fun"}));
  EXPECT_EQ(a[2][0], "6 of 9 files match");
  EXPECT_TRUE(ends_with(a[3][0], "/site/area-d-files-games.html#ZORK1.ZIP")) << a[3][0];
  EXPECT_EQ(a[4], std::vector<std::string>{"1"}) << "the row is in view, not under the search bar";

  EXPECT_EQ(shown(a[7]), std::vector<std::string>{kBeta + "\tUtilities"});
  EXPECT_TRUE(ends_with(a[8][0], "/site/area-d-files-util.html#S%C3%9FB.ZIP")) << a[8][0];
  EXPECT_EQ(a[9], std::vector<std::string>{"1"});
  EXPECT_EQ(shown(a[12]), std::vector<std::string>{"A&B'C.ZIP\tUtilities"});
  EXPECT_TRUE(ends_with(a[13][0], "/site/area-d-files-util.html#A%26B'C.ZIP")) << a[13][0];
  EXPECT_EQ(a[14], std::vector<std::string>{"1"});

  // Without a dot a pattern means PK*.*, as DIR reads it; a part of a name
  // is found anywhere in it.
  EXPECT_EQ(shown(a[17]), std::vector<std::string>{"PKZ204G.EXE\tUtilities"});
  EXPECT_EQ(shown(a[19]), std::vector<std::string>{"PKZ204G.EXE\tUtilities"});
  EXPECT_EQ(a[21], std::vector<std::string>{"No file matches"});
}

// Over many shards the results are those of the rule (which holds on the
// table of pattern cases too), in name order, the first 100 shown; a pattern's first letters fetch only the shards they can
// fall in; a row in the middle of a long area page lands in view.
TEST_F(SplitInBrowser, ShardsAreFetchedAsNeededAndAgreeWithTheRule) {
  const std::vector<PageArea>& areas = many_;
  const char* queries[] = {"*.txt", "*", "0011", "zz*.", "QM??1*.EXE", "lh0", "PK0*.ZIP"};
  std::vector<catalogue_test::PatternCase> cases = catalogue_test::read_pattern_cases(PATTERN_CASES);
  ASSERT_FALSE(cases.empty());
  std::string commands = "open\t" + served("many/index.html") + "\npaste\tpk*\nresults\nfetched\n";
  for (const char* q : queries) commands += std::string("type\t") + q + "\nresults\n";
  // A row of the first area whose page goes on for more than a window below it.
  commands += "type\tzz0020\nresults\nfollow\tZZ0020.ZIP\nontop\ttr[id=\"ZZ0020.ZIP\"]\n";
  commands += "open\t" + served("many/index.html") + "\n";
  for (const catalogue_test::PatternCase& c : cases) commands += "rule\t" + c.pattern + "\t" + c.name + "\n";
  Answers a = probe(commands);
  const size_t n = sizeof queries / sizeof queries[0];
  ASSERT_EQ(a.size(), 9 + 2 * n + cases.size());
  const size_t files = 720, shards = (files + kPerShard - 1) / kPerShard;

  std::vector<std::string> pk = expected(areas, "pk*");
  ASSERT_FALSE(pk.empty());
  EXPECT_EQ(a[2][0], count_text(pk.size(), files));
  EXPECT_EQ(shown(a[2]), first_shown(pk));
  EXPECT_GE(a[3].size(), 1u);
  EXPECT_LE(a[3].size(), pk.size() / kPerShard + 2) << "only the shards where PK names can be";
  EXPECT_LT(a[3].size(), shards);

  for (size_t i = 0; i < n; ++i) {
    std::vector<std::string> want = expected(areas, queries[i]);
    EXPECT_EQ(a[5 + 2 * i][0], count_text(want.size(), files)) << queries[i];
    EXPECT_EQ(shown(a[5 + 2 * i]), first_shown(want)) << queries[i];
  }
  EXPECT_EQ(shown(a[5 + 2 * n]), std::vector<std::string>{"ZZ0020.ZIP\tD:\\BIG\\AREA00\\"});
  EXPECT_TRUE(ends_with(a[6 + 2 * n][0], "/many/area-d-big-area00.html#ZZ0020.ZIP")) << a[6 + 2 * n][0];
  EXPECT_EQ(a[7 + 2 * n], std::vector<std::string>{"1"}) << "the row in the middle of its page is in view";

  // The shared rule on the table of pattern cases.
  for (size_t i = 0; i < cases.size(); ++i) {
    bool hit = web_match(catalogue::cp437_bytes(cases[i].pattern), catalogue::cp437_bytes(cases[i].name));
    EXPECT_EQ(a[9 + 2 * n + i], std::vector<std::string>{hit ? "1" : "0"}) << cases[i].pattern << " " << cases[i].name;
  }
}

// Opened as a file the page cannot fetch the names: the box says that it
// needs a web server, and the area links work.
TEST_F(SplitInBrowser, FromAFileTheBoxNeedsAWebServerAndAreaLinksWork) {
  Answers a = probe("open\tfile://" + *tree_ / "site/index.html" +
                    "\ndisabled\t#q\ncount\nclick\tnav li:nth-child(2) > a\nurl\nrows\n");
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[1], std::vector<std::string>{"1"});
  ASSERT_EQ(a[2].size(), 1u);
  EXPECT_NE(a[2][0].find("needs the pages served by a web server"), std::string::npos) << a[2][0];
  EXPECT_TRUE(ends_with(a[4][0], "/site/area-d-files-util.html")) << a[4][0];
  EXPECT_EQ(a[5].size(), 5u) << "the area's page lists its files";
}

}  // namespace
}  // namespace orda_tool_test
