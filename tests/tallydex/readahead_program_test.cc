// Directories read ahead on worker threads must change nothing: a run on
// all the cores and one pinned to a single core (which starts no workers)
// write the same databases and the same console output.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/tallydex/harness.h"

namespace tdx {
namespace {

// More directories than are read ahead at once; mixed case; one directory
// larger than the directory cache; files listed but missing; a FIFO and a
// device listed; a ;PATH line; a directory that does not exist; and the
// catalogue's own directory, whose database files grow while the run adds.
void build_tree(const Tree& t) {
  std::string kvdir;
  long number = 0;
  for (int d = 1; d <= 14; ++d) {
    char dos_dir[16];
    snprintf(dos_dir, sizeof dos_dir, "AREA%02d", d);
    const bool low = d % 2 == 0;
    const std::string dir = "FILES/" + (low ? ascii_lower(dos_dir) : std::string(dos_dir)) + "/";
    kvdir += std::string("A D:\\FILES\\") + dos_dir + "\r\n";
    if (d == 9) kvdir += "A D:\\KV\r\nA D:\\FILES\\NOWHERE\r\n";
    const int files = d == 5 ? 1700 : 40;
    std::string listing;
    for (int i = 0; i < files; ++i) {
      char name[32];
      snprintf(name, sizeof name, "F%05ld.ZIP", ++number);
      if (number % 13 != 0) t.file(dir + (low ? ascii_lower(name) : std::string(name)), std::string(number % 50, 'x'));
      listing += std::string(name) + "  file " + std::to_string(number) + "\r\n";
    }
    if (d == 3) {
      ASSERT_EQ(0, ::mkfifo((t / (dir + "PIPE.ZIP")).c_str(), 0644));
      ASSERT_EQ(0, ::symlink("/dev/zero", (t / (dir + "ZERO.ZIP")).c_str()));
      listing += "PIPE.ZIP  a FIFO\r\nZERO.ZIP  a device\r\n;PATH D:\\FILES\\AREA07\r\nF00250.ZIP  again\r\n";
    }
    t.file(dir + (low ? "files.bbs" : "FILES.BBS"), listing);
  }
  std::string own;
  for (int n = 0; n < 5; ++n)
    for (const char* ext : {".CTL", ".IDX"}) own += "FILES_" + std::to_string(n) + ext + "  database\r\n";
  t.file("KV/FILES.BBS", own);
  t.file("KV/KVDIR.BBS", kvdir);
}

struct Outcome {
  std::string out, err, databases;
};

Outcome run_on(const Tree& t, const cpu_set_t& cpus) {
  cpu_set_t saved;
  EXPECT_EQ(0, sched_getaffinity(0, sizeof saved, &saved));
  EXPECT_EQ(0, sched_setaffinity(0, sizeof cpus, &cpus));
  const Result r = t.run({}, {"TZ=UTC"});
  EXPECT_EQ(0, sched_setaffinity(0, sizeof saved, &saved));
  EXPECT_EQ(0, r.code) << r.err;
  // Diagnostics name host paths, which differ between the two trees.
  std::string err = r.err;
  for (size_t at; (at = err.find(t.path())) != std::string::npos;) err.replace(at, t.path().size(), "TREE");
  Outcome o{r.out, err, ""};
  for (int n = 0; n < 5; ++n)
    for (const char* ext : {".CTL", ".IDX"}) o.databases += t.contents("KV/FILES_" + std::to_string(n) + ext);
  return o;
}

TEST(ReadAhead, WorkersChangeNoByte) {
  cpu_set_t all;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  Tree pinned;
  Tree spread;
  build_tree(pinned);
  build_tree(spread);
  // Twice each: the second run sets the first one's databases aside.
  for (int round = 0; round < 2; ++round) {
    const Outcome a = run_on(pinned, one);
    const Outcome b = run_on(spread, all);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_TRUE(a.databases == b.databases) << "round " << round;
    EXPECT_NE(std::string::npos, a.out.find("Unable to locate: D:\\FILES\\AREA03\\PIPE.ZIP"));
  }
}

}  // namespace
}  // namespace tdx
