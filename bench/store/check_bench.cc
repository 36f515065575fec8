// orda check and recover against the same commands of an earlier orda: a
// store of 60,000 records (TALLYDEX's record, keys from byte 1) checked and
// recovered (nothing to repair) by both, medians of interleaved rounds, and
// the ratio; then 1,000,000 records over 16 stores checked by this orda, to
// show that the time per record stays as it is at 60,000.
//
// usage: check_bench ORDA EARLIER_ORDA EARLIER_NAME WORK_DIR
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

using bench_rows::median;
using bench_rows::now;
using bench_rows::row;

namespace {

constexpr int kRounds = 5;

// Runs argv with standard input from `input` (or /dev/null) and standard
// output to /dev/null; its exit code, or -1.
int run(const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (freopen(input.c_str(), "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    setenv("KV_NOSYNC", "1", 1);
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

// Seconds for one run, or a negative value when it did not exit 0.
double timed(const std::vector<std::string>& argv) {
  const double start = now();
  return run(argv) == 0 ? now() - start : -1;
}

// A store of `records` TALLYDEX records under the keys F<first>.ZIP on,
// added by `orda batch` (TALLYDEX's index sizes, as its catalogue has).
bool make_store(const std::string& orda, const std::string& store, long first, long records) {
  const std::string primes = "313,1051,4127,8123,16127,24121,65521";
  for (const char* ext : {".CTL", ".IDX", ".BAK"}) ::remove((store + ext).c_str());
  if (run({orda, "--primes", primes, "create", store, "--slots", "313"}) != 0) return false;
  const std::string script = store + ".script";
  FILE* f = fopen(script.c_str(), "w");
  if (f == nullptr) return false;
  for (long i = first; i < first + records; ++i) {
    char key[32];
    const int len = snprintf(key, sizeof key, "F%07ld.ZIP", i);
    std::string hex(224, '0');
    for (int c = 0; c < len; ++c) snprintf(&hex[size_t(2 + 2 * c)], 3, "%02X", key[c]);
    hex[size_t(2 + 2 * len)] = '0';
    fprintf(f, "add %s %s\n", key, hex.c_str());
  }
  fclose(f);
  const bool ok = run({orda, "--primes", primes, "batch", store}, script) == 0;
  ::remove(script.c_str());
  return ok;
}

std::string per_record(double seconds, long records) {
  char value[32];
  snprintf(value, sizeof value, "%.2f us/rec", seconds * 1e6 / static_cast<double>(records));
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: check_bench ORDA EARLIER_ORDA EARLIER_NAME WORK_DIR\n");
    return 64;
  }
  const std::string orda = argv[1], earlier = argv[2], name = argv[3], dir = argv[4];
  constexpr long kRecords = 60000;
  const std::string store = dir + "/CHK60K";
  if (!make_store(orda, store, 0, kRecords)) {
    row("orda check, 60,000 records", "failed", 0, "");
    return 1;
  }
  for (const char* command : {"check", "recover"}) {
    std::vector<double> mine, theirs, ratios;
    for (int i = 0; i < kRounds; ++i) {
      const double t = timed({earlier, command, store});
      const double m = timed({orda, command, store});
      if (t < 0 || m < 0) {
        row(std::string("orda ") + command + ", 60,000 records", "failed", 0, "");
        return 1;
      }
      theirs.push_back(t);
      mine.push_back(m);
      ratios.push_back(t / m);
    }
    const bool is_check = std::string(command) == "check";
    row(std::string("orda ") + command + ", 60,000 records, " + name, per_record(median(theirs), kRecords), 0, "");
    row(std::string("orda ") + command + ", 60,000 records, now", per_record(median(mine), kRecords), median(ratios),
        is_check ? "ratio: earlier / now >= 5" : "ratio: earlier / now");
  }

  // 1,000,000 records over 16 stores of 62,500, each checked once a round.
  constexpr int kStores = 16;
  constexpr long kEach = 62500;
  std::vector<std::string> stores;
  for (int s = 0; s < kStores; ++s) {
    stores.push_back(dir + "/CHK1M_" + std::to_string(s));
    if (!make_store(orda, stores.back(), s * kEach, kEach)) {
      row("orda check, 1,000,000 records", "failed", 0, "");
      return 1;
    }
  }
  std::vector<double> small, large;
  for (int i = 0; i < kRounds; ++i) {
    small.push_back(timed({orda, "check", store}));
    double total = 0;
    for (const std::string& s : stores) total += timed({orda, "check", s});
    large.push_back(total);
  }
  const double per_small = median(small) / kRecords, per_large = median(large) / (kStores * kEach);
  row("orda check, 1,000,000 records in 16 stores", per_record(median(large), kStores * kEach), per_large / per_small,
      "ratio: per record / at 60,000 <= 1.2 (linear)");
  return 0;
}
