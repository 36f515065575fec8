// The orda tool reads KVDIR.BBS for a published catalogue's areas with a
// reader of its own; TALLYDEX's loader, linked in beside it, must find the
// same directories with the same listings in the same order from the same
// file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tallydex/config.h"
#include "tallydex/dirtable.h"
#include "testsupport/scratch_dir.h"
#include "catalogue/kvdir.h"


namespace {

std::vector<std::string> tallydex_directories(const std::string& text) {
  test_support::ScratchDir tree = test_support::ScratchDir::dos_drive('D', "kvdir");
  tree.file("KV/KVDIR.BBS", text);
  std::snprintf(tallydex::KVPATH, sizeof tallydex::KVPATH, "D:\\KV\\");
  std::snprintf(tallydex::BBS_PATH, sizeof tallydex::BBS_PATH, "D:\\KV\\");
  testing::internal::CaptureStdout();
  tallydex::load_directory_list();
  testing::internal::GetCapturedStdout();
  std::vector<std::string> dirs;
  for (const tallydex::FD_ENTRY* e = tallydex::FIRST_FD; e != nullptr; e = e->NEXT)
    dirs.push_back(std::string(e->DIR_PATH) + "|" + e->LISTING_PATH);
  tallydex::free_fd_table();
  return dirs;
}

TEST(Kvdir, ToolAndTallydexFindTheSameAreas) {
  const std::string files[] = {
      // Comments, a group, a directory named twice in different case.
      " File areas\r\nA   D:\\FILES\\UTIL\r\n=Z  d:\\files\\games\r\n5   D:\\FILES\\NEW,New_uploads\r\n.=M\r\n"
      "X   D:\\CDROM\\DISK1,Disc_1,D:\\LISTS\\DISK1.LST,CD\r\n.\r\n3   d:\\Files\\Util,Again\r\n",
      // Blanks and tabs ending the path field; tokens without a level; no path.
      "A D:\\A,Two words\n\tB D:\\B\n== D:\\C\nA\nA   \nOld areas follow\n",
      // Commas that begin what they would end.
      "A D:\\A,,D:\\L.LST\nA ,D:\\B\nA D:\\C,t,,CD\n",
      // Too long a path or listing; DC4 before the path.
      "A D:\\" + std::string(57, 'P') + "\nA D:\\" + std::string(56, 'Q') + "\nA D:\\Q,t," + std::string(61, 'L') +
          "\nA \x14" "D:\\R,Dc4\n",
      // A CR inside a line, and Ctrl-Z ending the file.
      "A D:\\A,x\rB D:\\IGNORED\n\x1A" "B D:\\B\n",
      // A line longer than is read at once.
      "A D:\\A,first" + std::string(507 - 12, ' ') + "B D:\\B,second\n",
  };
  for (const std::string& text : files) {
    std::vector<std::string> tool;
    for (const catalogue::KvdirArea& a : catalogue::read_kvdir(text)) tool.push_back(a.directory + "|" + a.listing);
    EXPECT_EQ(tool, tallydex_directories(text)) << testing::PrintToString(text);
  }
}

}  // namespace
