// A host tree of three areas for the publishing tests, and a catalogue that
// TALLYDEX builds of it: names with & and ' and a CP437 byte, a directory
// whose name holds <, > and " (the host allows them; its listing lies
// elsewhere), files only a listing describes, and a KVDIR.BBS whose order
// is not that of the paths.
#pragma once

#include <string>

#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace orda_tool_test {

// The 9 files: D:\FILES\GAMES\ (DOOM19S.ZIP, TETRIS.ZIP, ZORK1.ZIP on a
// listing only; levels 0-20, from two lines), D:\FILES\UTIL\ (A&B'C.ZIP,
// ARJ241.EXE, PKZ204G.EXE, README, S 0xE1 B.ZIP; levels 0-10) and
// D:\FILES\<ODD>"\ (GONE.ZIP, on a listing only; 0-10), titled "Games_&_fun",
// "Utilities" and "Odd" in that order. The catalogue is in KV/.
inline test_support::Outcome build_publish_tree(const test_support::ScratchDir& t) {
  t.file("FILES/UTIL/PKZ204G.EXE", std::string(2000, 'p'));
  t.file("FILES/UTIL/A&B'C.ZIP", "abc");
  t.file("FILES/UTIL/S\xE1" "B.ZIP", "s");
  t.file("FILES/UTIL/README", std::string(10, 'r'));
  t.file("FILES/UTIL/ARJ241.EXE", std::string(500, 'a'));
  t.file("FILES/UTIL/FILES.BBS",
         "PKZ204G.EXE  PKZIP\r\nA&B'C.ZIP  amp\r\nS\xE1" "B.ZIP  beta\r\nREADME  read me\r\nARJ241.EXE  arj\r\n");
  t.file("FILES/GAMES/DOOM19S.ZIP", std::string(40000, 'd'));
  t.file("FILES/GAMES/TETRIS.ZIP", std::string(300, 't'));
  t.file("FILES/GAMES/FILES.BBS",
         "DOOM19S.ZIP  Doom\r\nTETRIS.ZIP  Tetris\r\n"
         "ZORK1.ZIP       84210            03-12-91* Zork I, on tape\r\n");
  t.file("LISTS/ODD.LST", "GONE.ZIP        12345            01-02-93* gone\r\n");
  t.file("KV/KVDIR.BBS",
         " Areas, not in the order of their paths\r\n"
         "A   D:\\FILES\\GAMES,Games_&_fun\r\n"
         "K   D:\\FILES\\GAMES\r\n"
         "A   D:\\FILES\\UTIL,Utilities\r\n"
         "A   D:\\FILES\\<ODD>\"\\,Odd,D:\\LISTS\\ODD.LST\r\n");
  return test_support::run_program(TALLYDEX_BIN, {{}, "", t / "KV", {{"DOSDRIVE_D", t.path()}}});
}

}  // namespace orda_tool_test
