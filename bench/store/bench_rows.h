// What the orda-program benchmarks share: a monotonic clock in seconds, the
// median of rounds, and one row of make bench's table.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_rows {

inline double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One row: what, value, the ratio (left blank when not above 0) and the goal.
inline void row(const std::string& what, const std::string& value, double ratio, const char* goal) {
  char r[16] = "";
  if (ratio > 0) std::snprintf(r, sizeof r, "%.2fx", ratio);
  std::printf("%-50s %14s %8s  %s\n", what.c_str(), value.c_str(), r, goal);
  std::fflush(stdout);
}

}  // namespace bench_rows
