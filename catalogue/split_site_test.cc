#include "catalogue/split_site.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "testsupport/scratch_dir.h"

namespace catalogue {
namespace {

using test_support::ScratchDir;

CatalogEntry file(const std::string& name) {
  CatalogEntry e;
  e.name = name;
  e.size = 100;
  e.year = 1994;
  e.month = 3;
  e.day = 12;
  e.date = "1994-03-12";
  e.levels_text = "0-10";
  return e;
}

PageArea area(const std::string& dir, const std::string& title, std::vector<std::string> names) {
  PageArea a{dir, title, {}};
  for (const std::string& n : names) a.files.push_back(file(n));
  return a;
}

std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = d ? ::readdir(d) : nullptr)
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  if (d) ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SplitPageNames, MadeFromTheAreaAlone) {
  const std::string hash = "_[0-9a-f]{10}\\.html";
  struct Case {
    const char* directory;
    const char* title;
    bool hide;
    std::string name;  // a regular expression
  } cases[] = {
      {"D:\\FILES\\UTIL\\", "Utilities", false, "area-d-files-util\\.html"},
      {"D:\\", "", false, "area-d\\.html"},
      {"C:\\CD\\DISK01\\", "", false, "area-c-cd-disk01\\.html"},
      // Forms that do not map back from their letters carry a hash.
      {"D:\\FILES\\A_B\\", "", false, "area-d-files-a-b" + hash},
      {"D:\\FILES\\A-B\\", "", false, "area-d-files-a-b" + hash},
      {"D:\\files\\util\\", "", false, "area-d-files-util" + hash},
      {"D:\\FILES\\<ODD>\"\\", "", false, "area-d-files-odd" + hash},
      {"D:\\FILES\\\xE1" "ETA\\", "", false, "area-d-files-eta" + hash},
      {"D:\\FILES\\UTIL", "", false, "area-d-files-util" + hash},
      {"D:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\\V\\W\\X\\Y\\", "", false,
       "area-d-a-b-c-d-e-f-g-h-i-j-k-l-m-n-o-p-q-r-s-t-u-v-w" + hash},
      // Hidden paths: the title and a hash, or the hash alone.
      {"D:\\FILES\\UTIL\\", "Utilities", true, "area-utilities" + hash},
      {"D:\\FILES\\GAMES\\", "Games_&_fun", true, "area-games-fun" + hash},
      {"D:\\FILES\\SECRET\\", "", true, "area-[0-9a-f]{10}\\.html"},
      {"D:\\FILES\\SECRET\\", "\xE1\xE1", true, "area-[0-9a-f]{10}\\.html"},
  };
  for (const Case& c : cases) {
    std::string name = area_page_file(area(c.directory, c.title, {}), c.hide);
    EXPECT_TRUE(std::regex_match(name, std::regex(c.name))) << c.directory << " gave " << name;
  }
  // Two areas whose letters agree still get pages of their own; the same
  // area always gets the same page.
  EXPECT_NE(area_page_file(area("D:\\FILES\\A_B\\", "", {}), false),
            area_page_file(area("D:\\FILES\\A-B\\", "", {}), false));
  EXPECT_NE(area_page_file(area("D:\\ONE\\", "Uploads", {}), true),
            area_page_file(area("D:\\TWO\\", "Uploads", {}), true));
  EXPECT_EQ(area_page_file(area("D:\\ONE\\", "Uploads", {}), true),
            area_page_file(area("D:\\ONE\\", "Uploads", {"X.ZIP"}), true));
}

TEST(SplitNameIndex, NamesSortedByKeyAndCutIntoShards) {
  std::vector<PageArea> areas = {area("D:\\B\\", "", {"ZIP.TXT", "abc.zip", "PK.ZIP"}),
                                 area("D:\\A\\", "", {"ABD.EXE", "PK.ZIP", "\xE1.TXT"})};
  std::vector<std::string> pages = {"area-d-b.html", "area-d-a.html"};
  std::vector<NameShard> shards = name_index_shards(areas, pages, 2);
  ASSERT_EQ(shards.size(), 3u);
  // Upper-cased keys in byte order (code-point order of the UTF-8), ties by
  // area; the CP437 byte 0xE1 is U+00DF and sorts after the letters.
  EXPECT_EQ(shards[0].text, "#orda catalog names\nabc.zip\nABD.EXE\n\n0 1\n");
  EXPECT_EQ(shards[1].text, "#orda catalog names\nPK.ZIP\nPK.ZIP\n\n0 1\n");
  EXPECT_EQ(shards[2].text, "#orda catalog names\nZIP.TXT\n\xC3\x9F.TXT\n\n0 1\n");
  EXPECT_EQ(shards[0].first, "ABC.ZIP");
  EXPECT_EQ(shards[1].first, "PK.ZIP");
  EXPECT_EQ(shards[2].first, "ZIP.TXT");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(shards[0].file, m, std::regex("names-([0-9a-f]{12})-0001\\.txt"))) << shards[0].file;
  EXPECT_EQ(shards[2].file, "names-" + m[1].str() + "-0003.txt");

  // The same catalogue gives the same files; another name or another
  // page for an area gives other ones.
  EXPECT_EQ(name_index_shards(areas, pages, 2)[0].file, shards[0].file);
  std::vector<PageArea> renamed = areas;
  renamed[1].files[0].name = "ABE.EXE";
  EXPECT_NE(name_index_shards(renamed, pages, 2)[0].file, shards[0].file);
  EXPECT_NE(name_index_shards(areas, {"area-other.html", "area-d-a.html"}, 2)[0].file, shards[0].file);
  EXPECT_TRUE(name_index_shards({}, {}, 2).empty());
}

class SplitSite : public ::testing::Test {
 protected:
  bool write(std::vector<PageArea> areas, bool hide = false) {
    PageInfo info;
    info.hide_paths = hide;
    std::string error;
    bool ok = write_split_site(t_ / "site", areas, info, &error, 2);
    EXPECT_TRUE(ok) << error;
    pages_.clear();
    for (const PageArea& a : areas) pages_.push_back(area_page_file(a, hide));
    return ok;
  }
  ScratchDir t_{"split-site"};
  std::vector<std::string> pages_;
};

TEST_F(SplitSite, InsertingAnAreaRenamesNoOtherPageAndStaleFilesGo) {
  PageArea util = area("D:\\FILES\\UTIL\\", "Utilities", {"PKZ204G.EXE", "ARJ.EXE", "LHA.EXE"});
  PageArea games = area("D:\\FILES\\GAMES\\", "Games", {"DOOM.ZIP"});
  PageArea extra = area("D:\\FILES\\EXTRA\\", "Extra", {"NEW.ZIP"});
  ASSERT_TRUE(write({util, games}));
  std::vector<std::string> before = pages_;
  std::vector<std::string> first_files = entries_of(t_ / "site");
  ASSERT_EQ(first_files.size(), 2u + 2u + 1u) << "two pages, two shards, the index";

  // Files that are not this tool's stay whatever their names; a numbered
  // page of an older version goes.
  t_.file("site/notes.html", "mine");
  t_.file("site/area-mine.html", "<p>written by hand</p>");
  t_.file("site/names-0a-0001.txt", "not an index");
  t_.file("site/area-0007.html", "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<meta name=\"generator\" content=\"orda catalog\">\n");

  ASSERT_TRUE(write({extra, util, games}));
  EXPECT_EQ(pages_[1], before[0]);
  EXPECT_EQ(pages_[2], before[1]);
  std::vector<std::string> now = entries_of(t_ / "site");
  for (const std::string& p : pages_) EXPECT_TRUE(std::count(now.begin(), now.end(), p)) << p;
  for (const char* kept : {"notes.html", "area-mine.html", "names-0a-0001.txt"})
    EXPECT_TRUE(std::count(now.begin(), now.end(), kept)) << kept;
  EXPECT_FALSE(std::count(now.begin(), now.end(), "area-0007.html"));
  // The shards of the first run went; the new ones are there, 6 names in 3.
  for (const std::string& f : first_files)
    EXPECT_TRUE(f.compare(0, 6, "names-") != 0 || !std::count(now.begin(), now.end(), f)) << f;
  EXPECT_EQ(now.size(), 3u + 3u + 1u + 3u);

  // The index links every page, and the extra area's rows carry their names.
  std::string index = t_.contents("site/index.html");
  for (const std::string& p : pages_) EXPECT_NE(index.find("href=\"" + p + "\""), std::string::npos) << p;
  EXPECT_NE(index.find("id=\"name-index\""), std::string::npos);
  EXPECT_NE(t_.contents("site/" + pages_[0]).find("<tr id=\"NEW.ZIP\">"), std::string::npos);

  // An area gone: its page goes, the others stay as they were named.
  ASSERT_TRUE(write({games}));
  now = entries_of(t_ / "site");
  EXPECT_TRUE(std::count(now.begin(), now.end(), before[1]));
  EXPECT_FALSE(std::count(now.begin(), now.end(), before[0]));
}

TEST_F(SplitSite, HiddenPathsShowNoHostDirectoryAnywhere) {
  ASSERT_TRUE(write({area("D:\\SECRET\\HUSH\\", "Uploads", {"A.ZIP"}),
                     area("D:\\SECRET\\PRIVY\\", "", {"B.ZIP", "C.ZIP"})},
                    true));
  for (const std::string& name : entries_of(t_ / "site")) {
    std::string text = name + "\n" + t_.contents("site/" + name);
    for (const char* part : {"SECRET", "HUSH", "PRIVY", "secret", "hush", "privy"})
      EXPECT_EQ(text.find(part), std::string::npos) << part << " in " << name;
  }
}

TEST_F(SplitSite, AreasThatWouldShareAPageAreRefused) {
  // Only a hash collision can make two directories share a page; the same
  // directory twice stands for it.
  PageInfo info;
  std::vector<PageArea> areas = {area("D:\\A_B\\", "", {"X.ZIP"}), area("D:\\A_B\\", "", {"Y.ZIP"})};
  std::string error;
  EXPECT_FALSE(write_split_site(t_ / "site", areas, info, &error));
  EXPECT_NE(error.find("two areas would share the page area-d-a-b_"), std::string::npos) << error;
  EXPECT_TRUE(entries_of(t_ / "site").empty());
}

}  // namespace
}  // namespace catalogue
