// The directory list: KVDIR.BBS loaded into FD_ENTRY records, in file order.
#pragma once

#include <cstdint>

namespace tallydex {

struct FD_ENTRY {
  char DIR_PATH[61];       // normalised; a ;PATH line of the listing may replace it
  char LISTING_PATH[61];   // the listing named on the line, or DIR_PATH + FILES.BBS
  uint8_t PRIVEL_BITS[8];  // level i is bit 0x80 >> (i % 8) of byte i / 8
  uint8_t CDROM;           // 1: a CD-ROM directory
  uint8_t DC4_MARK;        // 1: the path field began with DC4 (0x14)
  FD_ENTRY* NEXT;
};

constexpr int kDirPathMax = sizeof(FD_ENTRY::DIR_PATH) - 1;

extern FD_ENTRY* FIRST_FD;
extern FD_ENTRY* LAST_FD;
extern uint16_t FD_CNT;

// Sets the bits of an access character: only its level with mode '=',
// otherwise every level from 0 up to it.
void SET_PRIVEL_BITS(FD_ENTRY* entry, unsigned char access, char mode);

// Loads one directory line (changing the buffer, which afterwards holds the
// line's path field). Returns 0 when the line was loaded, merged into the
// entry of the same path, or ignored; 1 when no memory was left.
int LOAD_FD_TABLE(char* line, char group);

enum LOAD_RESULT { LOAD_OK, LOAD_NO_FILE, LOAD_EMPTY };
// Reads KVDIR.BBS from KVPATH, else from BBS_PATH, into the list. On
// LOAD_NO_FILE and LOAD_EMPTY the run's message has been printed.
LOAD_RESULT load_directory_list();

// Frees the list from its head.
void free_fd_table();

}  // namespace tallydex
