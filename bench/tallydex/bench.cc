// The catalogue benchmark: for each size, builds a host tree, then runs the
// floor program and tallydex on it (best of three runs each) and prints wall
// time, peak memory and their ratios.
//
// usage: tallydex_bench BIN_DIR WORK_DIR FILES...
#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/tallydex/gen_tree.h"

namespace {

constexpr int kRuns = 3;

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

Measure run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd) {
  Measure m;
  fflush(stdout);
  const double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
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

// The best of a few runs: the machine is shared, so the fastest run is the
// one least disturbed. before() runs ahead of each.
template <typename Before>
Measure best_of(int runs, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& cwd, Before before) {
  Measure best;
  for (int i = 0; i < runs; ++i) {
    before();
    const Measure m = run(argv, env, cwd);
    if (m.status != 0) return m;
    const long peak = std::max(best.peak_kb, m.peak_kb);
    if (i == 0 || m.seconds < best.seconds) best = m;
    best.peak_kb = peak;
  }
  return best;
}

// Removes the databases of an earlier run, so that every run starts alike.
void remove_databases(const std::string& kv) {
  for (const char* prefix : {"FILES_", "OFILES_"})
    for (int n = 0; n < 5; ++n)
      for (const char* ext : {".CTL", ".IDX"})
        ::remove((kv + "/" + prefix + std::to_string(n) + ext).c_str());
}

void remove_tree(const std::string& root) {
  nftw(root.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: tallydex_bench BIN_DIR WORK_DIR FILES...\n");
    return 2;
  }
  const std::string bin = argv[1];
  const std::string work = argv[2];
  printf("%-9s %-9s %9s %10s\n", "files", "program", "wall s", "peak KiB");
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    const long files = atol(argv[i]);
    const std::string root = work + "/tree" + std::to_string(files);
    remove_tree(root);
    const double g0 = now();
    if (GENERATE_TREE(root, files, 500) < 0) {
      fprintf(stderr, "cannot build the tree in %s\n", root.c_str());
      return 1;
    }
    const double generated = now() - g0;

    const Measure floor = best_of(kRuns, {bin + "/tallydex_floor", root}, {}, root, [] {});
    const Measure tdx =
        best_of(kRuns, {bin + "/tallydex", std::to_string(files)},
                {"DOSDRIVE_D=" + root, "KVPATH=D:\\KV\\"}, root,
                [&root] { remove_databases(root + "/KV"); });
    if (floor.status != 0 || tdx.status != 0) {
      fprintf(stderr, "a run failed: floor %d, tallydex %d\n", floor.status, tdx.status);
      ++failures;
    }
    printf("%-9ld %-9s %9.2f %10ld\n", files, "floor", floor.seconds, floor.peak_kb);
    printf("%-9ld %-9s %9.2f %10ld\n", files, "tallydex", tdx.seconds, tdx.peak_kb);
    printf("%-9ld %-9s %9.2f %10.2f   (tree built in %.1f s)\n", files, "ratio",
           tdx.seconds / floor.seconds,
           static_cast<double>(tdx.peak_kb) / static_cast<double>(floor.peak_kb), generated);
    fflush(stdout);
    remove_tree(root);
  }
  return failures == 0 ? 0 : 1;
}
