// Preparing BiModem's files from the host's TWOWAY.BBS.
#pragma once

namespace torvell {

constexpr int BIPATH_SIZE = 80;

// BiModem's directory: ends in a backslash, upper case.
extern char BIPATH[BIPATH_SIZE];

// Mode results, which become the program's exit code.
enum : int {
  MODE_OTHER = 0,
  MODE_FAILED = 1,
  MODE_TERM = 2,
  MODE_HOST = 3,
  MODE_MAIL = 4,
};

// Stamps TWOWAY.BBS with the log directive, patches BIMODEM.CFG, deletes
// BIMODEM.LOG, and deletes (HOST) or writes (MAIL) BIMODEM.PTH.
int SETUP_BIMODEM();

// Whether BIMODEM.CFG in bipath and TWOWAY.BBS can be opened, for a line
// that keeps a caller waiting only once they can: a file that is missing
// (or on a drive that is not mapped) is reported as SFOPEN reports it. A
// file another program holds counts as there: SFOPEN waits for it.
bool bimodem_files_present(const char* bipath);

}  // namespace torvell
