// orda batch in groups: a program that sends GROUP add lines and waits for
// their status lines before it sends more, as a program feeding the tool
// does. Each group is acknowledged once its changes are on the disk; the
// same runs with KV_NOSYNC=1 show what that costs. Prints rows of the
// benchmark table: what, microseconds an add, ratio of the synced run to
// the unsynced one.
//
// usage: batch_bench ORDA WORK_DIR
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/store/bench_rows.h"

extern char** environ;

using bench_rows::median;
using bench_rows::now;
using bench_rows::row;

namespace {

constexpr int kRounds = 3;

int run_quietly(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool write_all(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads until `lines` line ends have come; false at the end of the output.
bool read_lines(int fd, long lines) {
  char buf[65536];
  while (lines > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) lines -= buf[i] == '\n';
  }
  return true;
}

// Seconds for `adds` adds to a new store in groups of `group`, or a
// negative value when the tool failed.
double batch_run(const std::string& orda, const std::string& store, long adds, long group, bool sync) {
  for (const char* ext : {".CTL", ".IDX", ".BAK"}) ::remove((store + ext).c_str());
  if (run_quietly({orda, "create", store, "--slots", "16381"}) != 0) return -1;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  // A whole group fits in the pipe, so the tool finds it there at once.
  fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
  const double start = now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    if (!sync) setenv("KV_NOSYNC", "1", 1);
    else unsetenv("KV_NOSYNC");
    execl(orda.c_str(), orda.c_str(), "batch", store.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  bool ok = true;
  for (long done = 0; ok && done < adds; done += group) {
    std::string lines;
    for (long i = done; i < done + group && i < adds; ++i) {
      char key[32];
      const int len = snprintf(key, sizeof key, "K%07ld.ZIP", i);
      // A TALLYDEX record: the key from byte 1, the rest zeros.
      std::string hex(224, '0');
      for (int c = 0; c < len; ++c) snprintf(&hex[size_t(2 + 2 * c)], 3, "%02X", key[c]);
      hex[size_t(2 + 2 * len)] = '0';
      lines += std::string("add ") + key + " " + hex + "\n";
    }
    ok = write_all(in[1], lines) && read_lines(out[0], std::min(group, adds - done));
  }
  close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = now() - start;
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: batch_bench ORDA WORK_DIR\n");
    return 2;
  }
  const std::string orda = argv[1];
  const std::string store = std::string(argv[2]) + "/BATCH";
  struct Size {
    long group, adds;
  };
  // Fewer adds where every few of them wait for the disk.
  const Size sizes[] = {{1, 200}, {10, 1000}, {100, 5000}, {1000, 10000}};
  int failures = 0;
  for (const Size& s : sizes) {
    std::vector<double> synced, unsynced, ratios;
    for (int round = 0; round < kRounds; ++round) {
      const double a = batch_run(orda, store, s.adds, s.group, true);
      const double b = batch_run(orda, store, s.adds, s.group, false);
      if (a < 0 || b < 0) continue;
      synced.push_back(a * 1e6 / static_cast<double>(s.adds));
      unsynced.push_back(b * 1e6 / static_cast<double>(s.adds));
      ratios.push_back(a / b);
    }
    const std::string what = "orda batch, groups of " + std::to_string(s.group);
    if (synced.empty()) {
      fprintf(stderr, "orda batch failed in groups of %ld\n", s.group);
      row(what, "failed", 0, "");
      ++failures;
      continue;
    }
    char value[64];
    snprintf(value, sizeof value, "%.1f us/add", median(synced));
    row(what + ", synced", value, median(ratios), "");
    snprintf(value, sizeof value, "%.1f us/add", median(unsynced));
    row(what + ", KV_NOSYNC=1", value, 0, "");
  }
  for (const char* ext : {".CTL", ".IDX", ".BAK"}) ::remove((store + ext).c_str());
  return failures == 0 ? 0 : 1;
}
