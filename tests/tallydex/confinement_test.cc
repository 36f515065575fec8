// Paths read from listings (;PATH lines and ^F includes) stay on the
// mapped drives: one that would lead anywhere else is a path that does not
// exist, named on standard error, whatever the current directory.
#include <gtest/gtest.h>

#include <string>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// The host path as a DOS path with no drive letter ("\tmp\...\OUT").
std::string dos_form(const std::string& host) {
  std::string p = host;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

TEST(Confinement, ListingPathsResolveOnlyOnMappedDrives) {
  struct Case {
    const char* what;
    bool cwd_inside;     // the current directory on drive D:, else outside every drive
    std::string line;    // the listing's line; "OUT" stands for the outside directory
    bool found;          // GOOD.ZIP (or the included INNER.ZIP) catalogued from disk
    const char* err;     // what standard error holds; "" for nothing
  };
  const Case cases[] = {
      {"path line with a drive letter, inside", true, ";PATH D:\\AREA", true, ""},
      {"path line with a drive letter, outside", false, ";PATH D:\\AREA", true, ""},
      {"relative path line, inside", true, ";PATH AREA", true, ""},
      {"root path line without a drive letter, inside", true, ";PATH \\AREA", true, ""},
      {"host path line without a drive letter, inside, lies on the drive", true, ";PATH OUT",
       false, ""},
      {"empty path line, inside", true, ";PATH", true, ""},
      {"empty path line, outside", false, ";PATH", false, "path line names a directory on no"},
      {"path line without a drive letter, outside", false, ";PATH OUT", false,
       "path line names a directory on no"},
      {"path line on an unmapped drive", true, ";PATH E:\\AREA", false,
       "path line names a directory on no"},
      {"include with a drive letter, outside", false, "\x06" "D:\\LISTS\\MORE.LST", true, ""},
      {"relative include, inside", true, "\x06" "LISTS\\MORE.LST", true, ""},
      {"root include without a drive letter, inside", true, "\x06" "\\LISTS\\MORE.LST", true, ""},
      {"host include without a drive letter, inside, lies on the drive", true,
       "\x06" "OUT\\SECRET.LST", false, "1 listing could not be opened"},
      {"include without a drive letter, outside", false, "\x06" "OUT\\SECRET.LST", false,
       "^F include on no mapped drive"},
      {"include on an unmapped drive", true, "\x06" "E:\\LISTS\\MORE.LST", false,
       "^F include on no mapped drive"},
  };
  for (const Case& c : cases) {
    Tree t;
    const std::string drive = t / "DRV";
    const std::string outside = dos_form(t / "OUT");
    // Drive D: is DRV; OUT lies beside it, on no drive, and holds files
    // that no listing may reach.
    t.file("OUT/GOOD.ZIP", "outside");
    t.file("OUT/INNER.ZIP", "outside");
    t.file("OUT/SECRET.LST", "INNER.ZIP  from outside\r\n");
    t.file("DRV/GOOD.ZIP", "root of the drive");
    t.file("DRV/AREA/GOOD.ZIP", "in the area");
    t.file("DRV/LISTS/MORE.LST", "INNER.ZIP  through the include\r\n");
    t.file("DRV/LISTS/INNER.ZIP", "inner");
    t.file("DRV/KV/KVDIR.BBS", "A D:\\LISTS\r\n");
    std::string line = c.line;
    const size_t out = line.find("OUT");
    if (out != std::string::npos) line.replace(out, 3, outside);
    const bool include = line[0] == '\x06';
    t.file("DRV/LISTS/FILES.BBS", line + "\r\n" + (include ? "" : "GOOD.ZIP  the file\r\n"));

    const Result r = t.run({}, {"DOSDRIVE_D=" + drive}, c.cwd_inside ? "DRV" : "OUT");
    EXPECT_EQ(0, r.code) << c.what;
    const auto cat = t.catalogue("DRV/KV");
    const char* name = include ? "INNER.ZIP" : "GOOD.ZIP";
    EXPECT_EQ(c.found ? 1u : 0u, cat.count(name)) << c.what << "\n" << r.out;
    for (const auto& [key, rec] : cat) {
      EXPECT_EQ(std::string::npos, rec.path.find(dos_form(t / ""))) << c.what;
      EXPECT_NE(7u, static_cast<unsigned>(rec.size)) << c.what << ": a file from outside";
    }
    if (c.err[0] == '\0') {
      EXPECT_EQ("", r.err) << c.what;
    } else {
      EXPECT_NE(std::string::npos, r.err.find(c.err)) << c.what << ": " << r.err;
    }
    if (include) {
      EXPECT_NE(std::string::npos, r.out.find("\nProcessing ^F include: ")) << c.what;
    }
  }
}

// The directory list's own paths are the sysop's: one without a drive
// letter lies on the drive that holds the current directory, as in DOS.
TEST(Confinement, DirectoryListPathWithoutDriveLetterIsOnTheCurrentDrive) {
  Tree t;
  t.file("DRV/AREA/GOOD.ZIP", "in the area");
  t.file("DRV/AREA/FILES.BBS", "GOOD.ZIP  the file\r\n");
  t.file("DRV/KV/KVDIR.BBS", "A \\AREA\r\n");
  const Result r = t.run({}, {"DOSDRIVE_D=" + (t / "DRV")}, "DRV");
  EXPECT_EQ(0, r.code) << r.err;
  const auto cat = t.catalogue("DRV/KV");
  ASSERT_EQ(1u, cat.count("GOOD.ZIP")) << r.out << r.err;
  EXPECT_EQ(11u, cat.at("GOOD.ZIP").size);
}

}  // namespace
}  // namespace tdx
