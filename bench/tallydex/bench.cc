// The catalogue benchmark: for each size, builds a host tree, then runs the
// floor program and tallydex on it in interleaved pairs, on all cores and
// pinned to one, against the floor on as many threads as cores (floor_par), and `find` and `updatedb` beside them when installed.
// Prints rows of the benchmark table: what, value, ratio to the floor (the
// median of the pairs' ratios; for the synced run, to the unsynced one),
// goal.
//
// usage: tallydex_bench BIN_DIR WORK_DIR FILES[/PER_DIRECTORY]...
#include <ftw.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/tallydex/gen_tree.h"

namespace {

constexpr int kPairs = 5;

struct Measure {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

Measure run(const Command& c, const std::string& cwd, bool one_core) {
  Measure m;
  fflush(stdout);
  const double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    if (one_core) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(0, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(127);
    }
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : c.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.seconds = now() - start;
  m.peak_kb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

int remove_entry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

void remove_tree(const std::string& root) { nftw(root.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS); }

// Removes the databases of an earlier run, so that every run starts alike.
void remove_databases(const std::string& kv) {
  for (const char* prefix : {"FILES_", "OFILES_"})
    for (int n = 0; n < 5; ++n)
      for (const char* ext : {".CTL", ".IDX"})
        ::remove((kv + "/" + prefix + std::to_string(n) + ext).c_str());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string find_program(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::string full = dirs.substr(from, to - from) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    from = to + 1;
  }
  return "";
}

void row(const std::string& what, const std::string& value, double ratio, const char* goal) {
  char r[16] = "";
  if (ratio > 0) snprintf(r, sizeof r, "%.2fx", ratio);
  printf("%-50s %14s %8s  %s\n", what.c_str(), value.c_str(), r, goal);
  fflush(stdout);
}

// A program measured against the floor (or another baseline) in
// interleaved pairs.
struct Contender {
  Contender(std::string l, Command c, bool one = false, const char* g = "", bool fresh = false,
            const Command* b = nullptr)
      : label(std::move(l)), command(std::move(c)), one_core(one), goal(g), fresh_databases(fresh), baseline(b) {}
  std::string label;
  Command command;
  bool one_core;
  const char* goal;
  bool fresh_databases;
  const Command* baseline;  // the floor when null
  std::vector<double> seconds, floor_seconds, ratios;
  long peak_kb = 0;
  int failures = 0;
};

// A directory list of many directories that are not there: the run's
// time grows with the list's length, not with its square. Rows for lists
// of 5,000 and 20,000, the second with its ratio to the first (4x is
// linear).
int missing_directories_rows(const std::string& bin, const std::string& work) {
  const std::string root = work + "/missing";
  remove_tree(root);
  double first = 0;
  for (long count : {5000L, 20000L}) {
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/KV").c_str(), 0755);
    FILE* list = fopen((root + "/KV/KVDIR.BBS").c_str(), "w");
    if (list == nullptr) return 1;
    for (long i = 0; i < count; ++i) fprintf(list, "A   D:\\GONE\\D%ld\r\n", i);
    fclose(list);
    const Command tallydex{{bin + "/tallydex"}, {"DOSDRIVE_D=" + root, "KVPATH=D:\\KV\\"}};
    std::vector<double> seconds;
    for (int i = 0; i < kPairs; ++i) {
      remove_databases(root + "/KV");
      const Measure m = run(tallydex, root, false);
      if (m.status < 0) return 1;
      seconds.push_back(m.seconds);
    }
    const double t = median(seconds);
    char what[64], value[32];
    snprintf(what, sizeof what, "tallydex, %ld missing directories", count);
    snprintf(value, sizeof value, "%.2f s", t);
    row(what, value, first > 0 ? t / first : 0, first > 0 ? "<= 5x the 5,000 run" : "");
    if (first == 0) first = t;
  }
  remove_tree(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: tallydex_bench BIN_DIR WORK_DIR FILES[/PER_DIRECTORY]...\n");
    return 2;
  }
  const std::string bin = argv[1];
  const std::string work = argv[2];
  const std::string find = find_program("find");
  const std::string updatedb = find_program("updatedb");
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    const long files = atol(argv[i]);
    const char* slash = strchr(argv[i], '/');
    const long per_directory = slash != nullptr ? atol(slash + 1) : 500;
    const std::string root = work + "/tree" + std::to_string(files);
    remove_tree(root);
    if (generate_tree(root, files, per_directory) < 0) {
      fprintf(stderr, "cannot build the tree in %s\n", root.c_str());
      return 1;
    }
    char size[64];
    snprintf(size, sizeof size, "%ldk files, %ld a dir", files / 1000, per_directory);

    const Command floor{{bin + "/tallydex_floor", root}, {}};
    const Command floor_par{
        {bin + "/tallydex_floor", "--threads", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)), root}, {}};
    // Against the floor, which syncs nothing, TALLYDEX runs without its
    // syncs too; what they cost is a row of its own: a run after a
    // finished one, against the same run with KV_NOSYNC=1.
    const Command synced{{bin + "/tallydex", std::to_string(files)},
                         {"DOSDRIVE_D=" + root, "KVPATH=D:\\KV\\"}};
    Command tallydex = synced;
    tallydex.env.push_back("KV_NOSYNC=1");
    std::vector<Contender> all;
    all.emplace_back("tallydex", tallydex, false, "<= 1.0x", true);
    all.emplace_back("tallydex, one core", tallydex, true, "<= 1.1x", true);
    all.emplace_back("tallydex, against floor_par", tallydex, false, "<= 1.2x", true, &floor_par);
    all.emplace_back("tallydex synced, against KV_NOSYNC=1", synced, false, "<= 1.35x", false, &tallydex);
    if (!find.empty())
      all.emplace_back("find -printf", Command{{find, root, "-printf", "%s %T@ %p\\n"}, {}});
    if (!updatedb.empty())
      all.emplace_back("updatedb",
                       Command{{updatedb, "-U", root, "-o", work + "/plocate.db", "-l", "no",
                                "--prunepaths", "", "--prunefs", "", "--prune-bind-mounts", "no"},
                               {}});
    // One run of each first, so that every measured run finds a warm cache.
    run(floor, root, false);
    for (Contender& c : all) {
      remove_databases(root + "/KV");
      ::remove((work + "/plocate.db").c_str());
      run(c.command, root, false);
    }
    for (int pair = 0; pair < kPairs; ++pair) {
      for (Contender& c : all) {
        if (c.fresh_databases) remove_databases(root + "/KV");
        ::remove((work + "/plocate.db").c_str());
        const Measure f = run(c.baseline != nullptr ? *c.baseline : floor, root, c.one_core);
        const Measure m = run(c.command, root, c.one_core);
        if (f.status != 0 || m.status != 0) {
          ++c.failures;
          continue;
        }
        c.seconds.push_back(m.seconds);
        c.floor_seconds.push_back(f.seconds);
        c.ratios.push_back(m.seconds / f.seconds);
        c.peak_kb = std::max(c.peak_kb, m.peak_kb);
      }
    }
    for (const Contender& c : all) {
      if (c.failures != 0 || c.ratios.empty()) {
        fprintf(stderr, "%s failed %d of %d runs on %s\n", c.label.c_str(), c.failures, kPairs, size);
        row(c.label + ", " + size, "failed", 0, c.goal);
        ++failures;
        continue;
      }
      char value[64];
      snprintf(value, sizeof value, "%.2f/%.2f s", median(c.seconds), median(c.floor_seconds));
      row(c.label + ", " + size, value, median(c.ratios), c.goal);
    }
    char peak[32];
    snprintf(peak, sizeof peak, "%.1f MiB", static_cast<double>(all[0].peak_kb) / 1024);
    row("tallydex peak memory, " + std::string(size), peak, 0, "<= 48 MiB");
    remove_tree(root);
  }
  ::remove((work + "/plocate.db").c_str());
  if (missing_directories_rows(bin, work) != 0) {
    fprintf(stderr, "the missing-directories run failed\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
