// One run of the catalogue builder, from the arguments to the exit code.
#pragma once

namespace tallydex {

// Returns the program's exit code: 0 done (or nothing to do), 1 fatal.
int TALLYDEX_MAIN(int argc, const char* const* argv);

}  // namespace tallydex
