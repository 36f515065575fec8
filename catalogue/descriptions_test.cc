/*
 * Checks the listing reader and the area-by-area lookup against listings held in memory, so no DOS
 * file view is needed. A table of cases runs whole listings through read_listing and compares the
 * files found, their order and the unreadable count. A second test records each path opened to
 * show how far the lookup has read.
 */
#include "catalogue/descriptions.h"

#include <gtest/gtest.h>

#include <map>

namespace catalogue {
namespace {

using Listings = std::map<std::string, std::string>;

// The listings are copied into the opener, so it may outlive its argument. The include flag is
// ignored: any path in the map opens, whatever its drive.
ListingOpener from(const Listings& listings) {
  return [listings](const std::string& path, bool, std::string* text) {
    auto it = listings.find(path);
    if (it == listings.end()) return false;
    *text = it->second;
    return true;
  };
}

// "DIR|NAME|DESCRIPTION" per file found, in order.
std::vector<std::string> files_of(const Listings& listings, int* unreadable) {
  std::vector<std::string> out;
  // Each case starts from this path and directory, so its main listing must be stored under
  // exactly this key; without it the result is one unreadable listing.
  read_listing(from(listings), "D:\\A\\FILES.BBS", "D:\\A\\",
               [&](ListedFile&& f) { out.push_back(f.directory + "|" + f.name + "|" + f.description); }, unreadable);
  return out;
}

// One row of the table: what is printed when a check fails, listings by DOS path, the files
// expected as files_of writes them, and the expected unreadable count.
struct Case {
  const char* what;
  Listings listings;
  std::vector<std::string> files;
  int unreadable;
};

TEST(ListingDescriptions, AsTallydexReadsTheListing) {
  const std::string long_desc(200, 'x');
  // Some expected values follow from the limits. "A.ZIP " and 73 letters make 79 characters, so
  // TAIL is cut off. One blank and 506 letters fill a piece of 507 bytes, so "C.ZIP rest" starts a
  // line of its own. The self-including listing is read at depths 0 to 16, which gives 17 files
  // and nothing unreadable. In the path case D.ZIP has no directory, because the empty ;PATH
  // inside the include still holds after it.
  const Case cases[] = {
      {"name, then the text after it; CR LF and LF lines; blank lines skipped",
       {{"D:\\A\\FILES.BBS", "PKZ204G.EXE  PKZIP 2.04g\r\n\r\nreadme.txt\tRead me first  \nARJ.EXE\n"}},
       {"D:\\A\\|PKZ204G.EXE|PKZIP 2.04g", "D:\\A\\|README.TXT|Read me first", "D:\\A\\|ARJ.EXE|"}, 0},
      {"continuation lines join with line feeds, trimmed; a comment ends them",
       {{"D:\\A\\FILES.BBS", "A.ZIP  first\r\n   | second\r\n\t third\r\n; note\r\n  orphan\r\nB.ZIP\r\n  only more\r\n"}},
       {"D:\\A\\|A.ZIP|first\n| second\nthird", "D:\\A\\|B.ZIP|\nonly more"}, 0},
      {"an invalid name (mixed case, separator row) adds nothing, nor its continuations",
       {{"D:\\A\\FILES.BBS", "File.zip  mixed\r\n  more\r\n-----------\r\nVERYLONGNAME  twelve\r\n"}},
       {"D:\\A\\|VERYLONGNAME|twelve"}, 0},
      {";PATH moves the directory for the rest, includes too; ;path= and an empty one",
       {{"D:\\A\\FILES.BBS", "A.ZIP a\r\n;PATH d:\\cdrom\\disk2\r\nB.ZIP b\r\n\x06" "d:\\inc.lst\r\nD.ZIP d\r\n"},
        {"D:\\INC.LST", "C.ZIP c\r\n;path=E:\\X\r\nE.ZIP e\r\n;PATH\r\nF.ZIP f\r\n"}},
       {"D:\\A\\|A.ZIP|a", "D:\\CDROM\\DISK2\\|B.ZIP|b", "D:\\CDROM\\DISK2\\|C.ZIP|c", "E:\\X\\|E.ZIP|e", "|F.ZIP|f",
        "|D.ZIP|d"},
       0},
      {"a missing listing and a missing include are counted",
       {{"D:\\A\\FILES.BBS", "A.ZIP a\r\n\x06" "D:\\NONE.LST\r\nB.ZIP b\r\n"}}, {"D:\\A\\|A.ZIP|a", "D:\\A\\|B.ZIP|b"}, 1},
      {"no listing at all", {}, {}, 1},
      {"CP437 bytes pass as they are; 0xE1 inside a name",
       {{"D:\\A\\FILES.BBS", "S\xE1" "B.ZIP  Stra\xE1" "e \x9B 5\r\n  \xC9\xCD\xBB\r\n"}},
       {"D:\\A\\|S\xE1" "B.ZIP|Stra\xE1" "e \x9B 5\n\xC9\xCD\xBB"}, 0},
      {"a file line counts to 79 characters; a continuation to 507, its rest read as a line of its own",
       {{"D:\\A\\FILES.BBS", "A.ZIP " + std::string(73, 'a') + "TAIL\r\n " + std::string(506, 'b') + "C.ZIP rest\r\n"}},
       {"D:\\A\\|A.ZIP|" + std::string(73, 'a') + "\n" + std::string(506, 'b'), "D:\\A\\|C.ZIP|rest"}, 0},
      {"an offline line: the description follows the size, date and * columns",
       {{"D:\\A\\FILES.BBS", "ZORK1.ZIP       84210            03-12-91* Zork I, on tape\r\n"}},
       {"D:\\A\\|ZORK1.ZIP|Zork I, on tape"}, 0},
      {"Ctrl-Z ends the listing",
       {{"D:\\A\\FILES.BBS", "A.ZIP a\r\n\x1A" "B.ZIP b\r\n"}}, {"D:\\A\\|A.ZIP|a"}, 0},
      {"includes nest at most 16 deep: a listing that includes itself ends",
       {{"D:\\A\\FILES.BBS", "A.ZIP " + long_desc.substr(0, 3) + "\r\n\x06" "D:\\A\\FILES.BBS\r\n"}},
       std::vector<std::string>(17, "D:\\A\\|A.ZIP|xxx"), 0},
  };
  for (const Case& c : cases) {
    // Reset for each case, since the reader only adds to it.
    int unreadable = 0;
    EXPECT_EQ(files_of(c.listings, &unreadable), c.files) << c.what;
    EXPECT_EQ(unreadable, c.unreadable) << c.what;
  }
}

// Areas are read in KVDIR.BBS order only as far as needed; a directory that
// only a path line names gets its files once every listing is read.
TEST(ListingDescriptions, AreaByArea) {
  // Declared before d, which keeps an opener that refers to this vector and to listings.
  std::vector<std::string> opened;
  Listings listings = {{"D:\\A\\FILES.BBS", "A.ZIP one\r\nA.ZIP two\r\n"},
                       {"D:\\B.LST", "B.ZIP b\r\n;PATH D:\\CD\r\nC.ZIP c\r\n"},
                       {"D:\\C\\FILES.BBS", "X.ZIP x\r\n"}};
  ListingOpener open = [&](const std::string& path, bool include, std::string* text) {
    opened.push_back(path);
    return from(listings)(path, include, text);
  };
  // The second area's listing has another name and lies outside its directory, so areas are
  // matched by directory and not by listing path.
  AreaDescriptions d({{"D:\\A\\", "", "D:\\A\\FILES.BBS"}, {"D:\\B\\", "", "D:\\B.LST"}, {"D:\\C\\", "", "D:\\C\\FILES.BBS"}},
                     open);
  // Lower case on purpose: take turns the key to upper case before comparing. The closing
  // backslash has to be given.
  auto a = d.take("d:\\a\\");
  EXPECT_EQ(opened, std::vector<std::string>{"D:\\A\\FILES.BBS"});
  EXPECT_EQ(a, (std::unordered_map<std::string, std::string>{{"A.ZIP", "one"}})) << "the first line wins";
  EXPECT_EQ(d.take("D:\\B\\").at("B.ZIP"), "b");
  EXPECT_EQ(opened.size(), 2u);
  // No area has this directory, so all the remaining listings are read, although the second one
  // had already supplied C.ZIP.
  EXPECT_EQ(d.take("D:\\CD\\").at("C.ZIP"), "c");
  EXPECT_EQ(opened.size(), 3u);
  // Served from what the previous call left pending; no listing is opened again.
  EXPECT_TRUE(d.take("D:\\C\\").count("X.ZIP"));
  EXPECT_TRUE(d.take("D:\\A\\").empty()) << "handed out once";
  EXPECT_EQ(d.unreadable(), 0);
}

}  // namespace
}  // namespace catalogue
