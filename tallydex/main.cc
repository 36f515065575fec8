/*
 * Runs tallydex_main, flushes standard output and returns its code.
 */
#include <cstdio>

#include "tallydex/run.h"

int main(int argc, char** argv) {
  const int code = tallydex::tallydex_main(argc, argv);
  fflush(stdout);
  return code;
}
