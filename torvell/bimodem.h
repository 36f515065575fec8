// Preparing BiModem's files from the host's TWOWAY.BBS.
#pragma once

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
