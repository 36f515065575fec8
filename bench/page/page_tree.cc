// Builds a host tree for the page-writing benchmark: KV/KVDIR.BBS and
// directories of files with their FILES.BBS (descriptions and continuation
// lines), as the catalogue benchmark's generator makes them.
//
//   page_bench_tree ROOT FILES
#include <cstdio>
#include <cstdlib>

#include "bench/tallydex/gen_tree.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: page_bench_tree ROOT FILES\n");
    return 64;
  }
  if (generate_tree(argv[1], std::atol(argv[2]), 500) < 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
