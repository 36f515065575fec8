// `orda catalog --format html|list`: what is published, where it is
// written, and what is left when it cannot be.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "tests/orda/publish_tree.h"

namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// Gives the names sorted in byte order, since readdir promises no order, so a test can compare the
// whole list or index into it. "." and ".." are left out.
std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  // A directory that cannot be opened gives an empty list, the same result as an empty directory.
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Each search starts one character past the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own scratch tree and
// catalogue and may overwrite, remove or add files without touching the others.
class Publish : public ::testing::Test {
 protected:
  void SetUp() override {
    Outcome o = build_publish_tree(t_);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-built tree.
    ASSERT_EQ(o.code, 0) << o.out << o.err;
    t_.dir("out");
  }

  // Runs `orda catalog` on this test's catalogue with the caller's arguments after it. It hands
  // over no DOSDRIVE_D; a test that needs the D: paths to lead into the tree calls run_program
  // itself. Relative paths in the arguments are taken from the root of the scratch tree.
  Outcome orda(std::vector<std::string> args) {
    // args is a copy, so the caller's list stays as it was and can be used again in the loops over
    // cases.
    args.insert(args.begin(), {"catalog", t_ / "KV"});
    return run_program(ORDA_BIN, {args, "", t_.path(), {}});
  }

  ScratchDir t_{"publish"};
};

TEST_F(Publish, PageReplacesTheOldOneWholeAndLeavesNothingElse) {
  // Puts a page at the target first, so the run has to replace a file and not just create one.
  write_file(t_ / "out/files.html", "the old page");
  ::umask(022);
  Outcome o = orda({"--format", "html", "-o", t_ / "out/files.html"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "");
  std::string page = read_file(t_ / "out/files.html");
  // rfind with position 0 can match only at the very start. With the check of the last eight
  // characters below, it shows that the page is there from its first line to its last.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  // The exact listing also catches a temporary file left beside the page.
  EXPECT_EQ(entries_of(t_ / "out"), std::vector<std::string>{"files.html"});
  struct stat st {};
  ASSERT_EQ(::stat((t_ / "out/files.html").c_str(), &st), 0);
  // With umask 022 a file created with mode 0666 ends up 0644. A page first written to a private
  // temporary file, which mkstemp creates as 0600, and then renamed would fail here unless its
  // mode was set.
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable by a web server, as a new file is";
  // Self-contained: nothing the browser would fetch.
  for (const char* external : {"src=", "href=\"http", "<link", "@import", "url("})
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  // Standard output gets the same page when no file is named.
  o = orda({"--format", "html"});
  ASSERT_EQ(o.code, 0) << o.err;
  // Counts rows with neither class nor id. That fits the nine files here because without --new no
  // row is marked as new, and row ids belong to the split pages.
  EXPECT_EQ(count_of(o.out, "<tr><td class=\"name\">"), 9u);
}

TEST_F(Publish, PageThatCannotBeWrittenLeavesTheOldOne) {
  write_file(t_ / "out/files.html", "the old page");
  // Makes the first target a directory that is not empty, so no file can be put in its place. The
  // second target fails for another reason: its parent directory does not exist.
  t_.dir("out/taken.html/inside");
  struct Case {
    std::string target;
    const char* reason;
  } cases[] = {{t_ / "out/taken.html", "Is a directory"}, {t_ / "out/none/files.html", "No such file or directory"}};
  for (const Case& c : cases) {
    // A failed write ends with code 3, and the message must hold both the path as given and the
    // system's reason.
    Outcome o = orda({"--format", "html", "-o", c.target});
    EXPECT_EQ(o.code, 3) << c.target;
    EXPECT_NE(o.err.find(c.target), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
  }
  EXPECT_EQ(read_file(t_ / "out/files.html"), "the old page");
  // The directory in the way is still there, and neither failed run left a partial file behind.
  EXPECT_EQ(entries_of(t_ / "out"), (std::vector<std::string>{"files.html", "taken.html"}));
}

TEST_F(Publish, SplitWritesAPagePerAreaAndRemovesStaleOnes) {
  Outcome o = orda({"--format", "html", "--split", t_ / "out/site", "--kvdir", t_ / "KV/KVDIR.BBS"});
  ASSERT_EQ(o.code, 0) << o.err;
  std::vector<std::string> files = entries_of(t_ / "out/site");
  // Fatal, because the checks below index all five entries. In byte order they are the three area
  // pages, index.html and the names shard.
  ASSERT_EQ(files.size(), 5u) << "three pages, the names in one shard, the index";
  // D:\FILES\<ODD>"\ has characters its page name cannot carry: a hash
  // of the directory stands in.
  const std::string odd = files[1];
  // Only the 17 characters up to the underscore are fixed; the rest is the hash, so the test takes
  // the whole name from the listing and uses it again below.
  EXPECT_EQ(odd.compare(0, 17, "area-d-files-odd_"), 0) << odd;
  EXPECT_EQ(files[0], "area-d-files-games.html");
  EXPECT_EQ(files[2], "area-d-files-util.html");
  EXPECT_EQ(files[3], "index.html");
  EXPECT_EQ(files[4].compare(0, 6, "names-"), 0) << files[4];
  std::string index = read_file(t_ / "out/site/index.html");
  // Shows that KVDIR.BBS sets the order: by path the odd directory would come first, as '<' (0x3C)
  // sorts before 'G' (0x47).
  EXPECT_LT(index.find("href=\"area-d-files-games.html\""), index.find("href=\"" + odd + "\""));
  EXPECT_EQ(count_of(index, "<tr"), 0u) << "the index lists areas, not files";
  EXPECT_NE(index.find(files[4]), std::string::npos) << "the index names its shard";
  std::string games = read_file(t_ / "out/site/area-d-files-games.html");
  EXPECT_NE(games.find("<h1>Games &amp; fun</h1>"), std::string::npos);
  // Rows of split pages carry an id, so they are counted by that and not by the plain row start
  // the single page has.
  EXPECT_EQ(count_of(games, "<tr id=\""), 3u);
  EXPECT_NE(games.find("<tr id=\"ZORK1.ZIP\">"), std::string::npos);

  // Fewer areas the next time: their old pages and the old shard go, other
  // files stay.
  write_file(t_ / "out/site/notes.html", "mine");
  // --missing keeps just ZORK1.ZIP and GONE.ZIP, so the GAMES and odd areas remain and UTIL, with
  // no file left, must lose its page.
  o = orda({"--format", "html", "--split", t_ / "out/site", "--missing"});
  ASSERT_EQ(o.code, 0) << o.err;
  std::vector<std::string> now = entries_of(t_ / "out/site");
  ASSERT_EQ(now.size(), 5u);
  // The odd page has the same name as in the first run, so links to it from outside keep working:
  // its hash depends on the directory and not on which files are published.
  EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 3),
            (std::vector<std::string>{"area-d-files-games.html", odd, "index.html"}));
  // The shard now holds other names and has another file name. The count of five above proves the
  // old shard is gone: three pages, one shard and notes.html.
  EXPECT_NE(now[3], files[4]);
  EXPECT_EQ(now[4], "notes.html");
}

// The split pages carry what the single page does: the title (on the
// index too), descriptions, the new-files switch and marks, download links
// and ISO dates, with the rows' ids the index's search links to.
TEST_F(Publish, SplitPagesCarryTitleDescriptionsNewFilesAndLinks) {
  // Calls run_program directly because the descriptions come from listings on D:, and DOSDRIVE_D
  // has to map that drive to the scratch tree.
  Outcome o = run_program(ORDA_BIN, {{"catalog", t_ / "KV", "--format", "html", "--split", t_ / "out/site", "--kvdir",
                                      t_ / "KV/KVDIR.BBS", "--title", "Lighthouse <BBS>", "--new", "30", "--link",
                                      "D:\\FILES\\GAMES=https://games.example/"},
                                     "", t_.path(), {{"DOSDRIVE_D", t_.path()}}});
  ASSERT_EQ(o.code, 0) << o.err;
  // An empty error output means that every listing was read; an unreadable one would be reported
  // here.
  EXPECT_EQ(o.err, "");
  std::string index = read_file(t_ / "out/site/index.html");
  EXPECT_NE(index.find("<title>Lighthouse &lt;BBS&gt;</title>"), std::string::npos);
  EXPECT_NE(index.find("<h1>Lighthouse &lt;BBS&gt;</h1>"), std::string::npos);
  std::string games = read_file(t_ / "out/site/area-d-files-games.html");
  // TETRIS.ZIP is dated today and so has the class "new"; ZORK1.ZIP, known only from its listing
  // and dated 1991, has just its id. Title and area name are escaped wherever they appear, and the
  // file name is appended to the link's address.
  for (const char* part : {"<title>Games &amp; fun - Lighthouse &lt;BBS&gt;</title>",
                           "<a href=\"index.html\">Lighthouse &lt;BBS&gt;</a>",
                           "<tr class=\"new\" id=\"TETRIS.ZIP\"><td class=\"name\"><a href=\"https://games.example/TETRIS.ZIP\">",
                           "<tr id=\"ZORK1.ZIP\"><td class=\"name\"><a href=\"https://games.example/ZORK1.ZIP\">",
                           "<td class=\"date\">1991-03-12</td>", "<td class=\"desc\">Zork I, on tape</td>",
                           "id=\"new-only\"", "id=\"in-desc\""})
    EXPECT_NE(games.find(part), std::string::npos) << part << "\n" << games;
  // UTIL lies outside D:\FILES\GAMES, the one directory given to --link, so its names stay plain
  // text while its descriptions still show.
  std::string util = read_file(t_ / "out/site/area-d-files-util.html");
  EXPECT_NE(util.find("<td class=\"desc\">PKZIP</td>"), std::string::npos);
  EXPECT_EQ(util.find("<a href=\"https://"), std::string::npos) << "no link outside every DOSDIR";
}

// The expected names are in page order, areas by KVDIR.BBS and names sorted within each, and are
// written as the HTML has them, hence &amp;. The --dir case is in lower case to show that case
// does not matter, and two patterns select a file that matches either: TETRIS.ZIP comes in by T*.*
// alone.
TEST_F(Publish, FiltersSelectWhatIsPublished) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
  } cases[] = {
      {{"--level", "15"}, {"DOOM19S.ZIP", "TETRIS.ZIP", "ZORK1.ZIP"}},
      {{"--missing"}, {"ZORK1.ZIP", "GONE.ZIP"}},
      {{"--dir", "d:\\files\\util"}, {"A&amp;B'C.ZIP", "ARJ241.EXE", "PKZ204G.EXE", "README", "S\xC3\x9F" "B.ZIP"}},
      {{"*.EXE", "T*.*"}, {"TETRIS.ZIP", "ARJ241.EXE", "PKZ204G.EXE"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--format", "html", "--kvdir", t_ / "KV/KVDIR.BBS"});
    Outcome o = orda(args);
    ASSERT_EQ(o.code, 0) << o.err;
    std::vector<std::string> names;
    const std::string cell = "<tr><td class=\"name\">";
    // Reads each name from the end of the cell's start tag to the next '<'. This works because a
    // '<' within a name would be escaped, and because without --link no anchor stands between the
    // cell and the name.
    for (size_t at = o.out.find(cell); at != std::string::npos; at = o.out.find(cell, at + 1)) {
      size_t from = at + cell.size();
      names.push_back(o.out.substr(from, o.out.find('<', from) - from));
    }
    EXPECT_EQ(names, c.names) << c.args[0];
  }
}

// Without --kvdir the areas come by path and are headed by it; with
// --hide-paths no directory shows anywhere.
TEST_F(Publish, AreaOrderTitlesAndHiddenPaths) {
  Outcome by_path = orda({"--format", "html"});
  ASSERT_EQ(by_path.code, 0) << by_path.err;
  // The odd directory is area 1 because '<' sorts before 'G'. In element text its double quote
  // stays as it is; in the title attribute checked below it must be &quot;, or it would end the
  // attribute early.
  const std::string odd = "<h2 id=\"area-1-h\">D:\\FILES\\&lt;ODD&gt;\"\\</h2>";
  const std::string games = "<h2 id=\"area-2-h\">D:\\FILES\\GAMES\\</h2>";
  EXPECT_NE(by_path.out.find(games), std::string::npos);
  EXPECT_NE(by_path.out.find(odd), std::string::npos);
  EXPECT_NE(by_path.out.find("title=\"D:\\FILES\\&lt;ODD&gt;&quot;\\\""), std::string::npos);

  struct Hidden {
    const char* format;
    const char* games;  // the first title as the format writes it
  } hidden_cases[] = {{"html", "Games &amp; fun"}, {"list", "Games & fun"}};
  for (const Hidden& c : hidden_cases) {
    // Both formats are checked since each writes its headings itself: HTML escapes the ampersand
    // in the title, the list does not. The areas must still follow KVDIR.BBS although no path is
    // shown.
    Outcome hidden = orda({"--format", c.format, "--hide-paths", "--kvdir", t_ / "KV/KVDIR.BBS"});
    ASSERT_EQ(hidden.code, 0) << hidden.err;
    EXPECT_EQ(hidden.out.find("FILES"), std::string::npos) << hidden.out;
    EXPECT_EQ(hidden.out.find("D:"), std::string::npos) << hidden.out;
    EXPECT_LT(hidden.out.find(c.games), hidden.out.find("Utilities"));
    EXPECT_LT(hidden.out.find("Utilities"), hidden.out.find("Odd"));
  }
}

TEST_F(Publish, ListKeepsTheStoredBytesWithCrLf) {
  Outcome o = orda({"--format", "list", "-o", t_ / "out/ALLFILES.TXT", "--kvdir", t_ / "KV/KVDIR.BBS"});
  ASSERT_EQ(o.code, 0) << o.err;
  std::string list = read_file(t_ / "out/ALLFILES.TXT");
  // Equal counts mean that no line feed stands without its carriage return.
  EXPECT_EQ(count_of(list, "\n"), count_of(list, "\r\n"));
  // The sharp s must be the single CP437 byte 0xE1 and not its two UTF-8 bytes. The literal is
  // split because B is a hex digit and would be read as part of the escape. Both this size and
  // ZORK1.ZIP's below end in column 23.
  EXPECT_NE(list.find("\r\nS\xE1" "B.ZIP               1  "), std::string::npos) << list;
  EXPECT_NE(list.find("\r\nZORK1.ZIP         84210  03-12-91  offline\r\n"), std::string::npos) << list;
  // The area's three files include ZORK1.ZIP, so an offline file is counted in the area's total
  // line.
  EXPECT_NE(list.find("\r\nGames & fun (D:\\FILES\\GAMES\\)\r\n3 files, 124510 bytes\r\n"), std::string::npos)
      << list;
}

// With --kvdir each file gets the description its listing line gives
// (after the offline columns for a file only the listing knows), in every
// format; a listing that cannot be read is counted on one line.
TEST_F(Publish, DescriptionsFromTheListings) {
  const std::vector<std::pair<std::string, std::string>> drive = {{"DOSDRIVE_D", t_.path()}};
  // Like orda(), but with --kvdir and the D: mapping in every call, as the descriptions need both:
  // KVDIR.BBS names the directories and the mapping lets their listings be found.
  auto described = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"catalog", t_ / "KV", "--kvdir", t_ / "KV/KVDIR.BBS"});
    return run_program(ORDA_BIN, {args, "", t_.path(), drive});
  };
  Outcome json = described({"--format", "json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.err, "");
  // The closing brace after a description shows that it is the last field of its object. The sharp
  // s is expected as UTF-8 text, not as a JSON escape.
  for (const char* field : {"\"name\": \"PKZ204G.EXE\", ", "\"description\": \"PKZIP\"}", "\"description\": \"Zork I, on tape\"}",
                            "\"description\": \"gone\"}", "\"name\": \"S\u00df" "B.ZIP\""})
    EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n" << json.out;
  Outcome tsv = described({"--format", "tsv"});
  EXPECT_NE(tsv.out.find("\tdeleted\tdescription\n"), std::string::npos) << tsv.out;
  EXPECT_NE(tsv.out.find("\tread me\n"), std::string::npos) << tsv.out;

  Outcome list = described({"--format", "list"});
  EXPECT_NE(list.out.find("\r\nZORK1.ZIP         84210  03-12-91  offline  Zork I, on tape\r\n"), std::string::npos)
      << list.out;
  Outcome page = described({"--format", "html"});
  EXPECT_NE(page.out.find("<td class=\"desc\">PKZIP</td>"), std::string::npos);
  EXPECT_NE(page.out.find("<td class=\"date\">1991-03-12</td>"), std::string::npos) << "ISO, a two-digit year as 19xx";

  // Takes away one listing after the catalogue was built. The files stay in the catalogue and the
  // export still succeeds; only the descriptions for UTIL are lost.
  t_.remove("FILES/UTIL/FILES.BBS");
  json = described({"--format", "json"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.err, "orda: 1 listing could not be read; their files have no description\n");
  // The GAMES listing is still read, so one unreadable listing does not cost the other areas their
  // descriptions.
  EXPECT_NE(json.out.find("\"description\": \"Doom\"}"), std::string::npos);
  EXPECT_EQ(json.out.find("\"description\": \"PKZIP\""), std::string::npos);
}

// --title heads the page and the list; --link makes names download links,
// each segment percent-encoded from its UTF-8; --new marks and lists the
// files dated within the days (TALLYDEX's files are dated today, the
// listing-only ones 1991 and 1993).
TEST_F(Publish, TitleLinksAndNewFiles) {
  // The first --link is written in lower case with forward slashes and its address lacks the final
  // slash; the second uses the DOS form and has one. Both must work. Files in GAMES fall under
  // both directories, and the more specific one wins: DOOM19S.ZIP links to games.example and not
  // to bbs.example/get/GAMES.
  Outcome page = orda({"--format", "html", "--title", "Lighthouse <BBS>", "--new", "30", "--link",
                       "d:/files/=https://bbs.example/get", "--link", "D:\\FILES\\GAMES=https://games.example/"});
  ASSERT_EQ(page.code, 0) << page.err;
  EXPECT_NE(page.out.find("<title>Lighthouse &lt;BBS&gt;</title>"), std::string::npos);
  EXPECT_NE(page.out.find("<h1>Lighthouse &lt;BBS&gt;</h1>"), std::string::npos);
  // The sharp s becomes %C3%9F, its two UTF-8 bytes, while &, ', <, > and the double quote are
  // escaped for HTML instead. The part of the directory below the linked one, such as UTIL, goes
  // into the address.
  for (const char* link : {"<a href=\"https://bbs.example/get/UTIL/S%C3%9F" "B.ZIP\">",
                           "<a href=\"https://bbs.example/get/UTIL/A&amp;B&#39;C.ZIP\">",
                           "<a href=\"https://bbs.example/get/&lt;ODD&gt;&quot;/GONE.ZIP\">",
                           "<a href=\"https://games.example/DOOM19S.ZIP\">"})
    EXPECT_NE(page.out.find(link), std::string::npos) << link;
  // Seven of the nine files are new: ZORK1.ZIP and GONE.ZIP are the listing-only ones with old
  // dates.
  EXPECT_NE(page.out.find("only new files (7, newest first)"), std::string::npos);
  EXPECT_NE(page.out.find("<tr class=\"new\"><td class=\"name\"><a href=\"https://games.example/TETRIS.ZIP\">"),
            std::string::npos);
  EXPECT_NE(page.out.find("<tr><td class=\"name\"><a href=\"https://games.example/ZORK1.ZIP\">"), std::string::npos);

  // Unlike the page, which keeps all files and marks the new ones, the list holds nothing but the
  // new files, so ZORK1.ZIP must be absent. The title comes first, then the total.
  Outcome list = orda({"--format", "list", "--new", "30", "--title", "Lighthouse"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out.rfind("Lighthouse\r\nNew files: 7 files, ", 0), 0u) << list.out;
  EXPECT_EQ(list.out.find("ZORK1.ZIP"), std::string::npos);
  EXPECT_EQ(list.out.find("Odd"), std::string::npos) << "an area without new files is left out";
  EXPECT_NE(list.out.find("DOOM19S.ZIP"), std::string::npos);
}

// A run that did not finish leaves a marker and no lock: nothing is
// published from such a catalogue, and what was published stays.
TEST_F(Publish, NothingIsPublishedWhileARunIsUnfinished) {
  write_file(t_ / "out/files.html", "the old page");
  t_.file("out/site/index.html", "the old index");
  // Sets up the unfinished state by hand, by writing the marker into the finished catalogue.
  write_file(t_ / "KV/TALLYDEX.RUN", "RRRRR");
  // One case for each way out: a page, a split site, a list and standard output. The list is aimed
  // at the old page on purpose, so that one check afterwards covers both formats.
  const std::vector<std::string> cases[] = {
      {"--format", "html", "-o", t_ / "out/files.html"},
      {"--format", "html", "--split", t_ / "out/site"},
      {"--format", "list", "-o", t_ / "out/files.html"},
      {"--format", "html"},
  };
  for (const auto& args : cases) {
    // Code 4 tells this refusal apart from a failed write (3) and a usage error (64).
    Outcome o = orda(args);
    EXPECT_EQ(o.code, 4) << args[1] << " " << args[2];
    EXPECT_NE(o.err.find("did not finish"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("nothing published"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(read_file(t_ / "out/files.html"), "the old page");
  // The refused split run must neither add pages nor treat the old index as stale.
  EXPECT_EQ(entries_of(t_ / "out/site"), std::vector<std::string>{"index.html"});
  EXPECT_EQ(read_file(t_ / "out/site/index.html"), "the old index");
}

// Each case breaks one rule: two outputs at once, an option the format does not take, an option
// without a format, a value that cannot be read, or an unknown format. All must end with 64, the
// customary code for a usage error, before anything is written.
TEST_F(Publish, OptionsThatDoNotGoTogetherAreUsageErrors) {
  const std::vector<std::string> cases[] = {
      {"--format", "list", "--split", "site"},
      {"--format", "html", "--split", "site", "-o", "page.html"},
      {"--format", "json", "-o", "page.html"},
      {"--hide-paths"},
      {"--kvdir", "KV/KVDIR.BBS"},
      {"--format", "json", "--title", "Files"},
      {"--format", "csv", "--new", "30"},
      {"--format", "html", "--new", "soon"},
      {"--format", "list", "--link", "D:\\FILES=https://bbs.example/"},
      {"--format", "html", "--link", "https://bbs.example/"},
      {"--format", "html", "--raw"},
      {"--format", "pdf"},
      {"--format", "html", "-o", ""},
  };
  for (const auto& args : cases) {
    Outcome o = orda(args);
    EXPECT_EQ(o.code, 64) << args[0] << " " << o.err;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(entries_of(t_ / "out"), std::vector<std::string>{});
  // The relative names in the cases are resolved against the scratch root, so a page written by
  // mistake would turn up here and not in out.
  EXPECT_FALSE(test_support::file_exists(t_ / "page.html"));
}

}  // namespace
}  // namespace orda_tool_test
