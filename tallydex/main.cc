#include <cstdio>

#include "tallydex/run.h"

int main(int argc, char** argv) {
  const int code = tallydex::TALLYDEX_MAIN(argc, argv);
  fflush(stdout);
  return code;
}
