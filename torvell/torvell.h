// The program: arguments, the serial driver, BiModem's files and, in HOST
// mode, the wait for the caller. Returns the exit code.
#pragma once

namespace torvell {

int torvell_main(int argc, char** argv);

}  // namespace torvell
