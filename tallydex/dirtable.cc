/*
 * Turns KVDIR.BBS into the linked list that FIRST_FD, LAST_FD and FD_CNT describe.
 * load_directory_list opens the file, remembers the group letter set by the dot lines and hands
 * each directory line to LOAD_FD_TABLE, which cuts it up in place and either appends an entry or
 * adds access bits to the entry that already has the path. A hash index beside the list answers
 * whether a path is known, and has to stay in step with those three globals. free_fd_table empties
 * list and index together.
 */
#include "tallydex/dirtable.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "tallydex/config.h"
#include "tallydex/diag.h"
#include "tallydex/strings.h"
#include "tallydex/textfile.h"

namespace tallydex {

FD_ENTRY* FIRST_FD;
FD_ENTRY* LAST_FD;
uint16_t FD_CNT;

namespace {

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The ranges are tested from the top down, so each test needs only its lower bound. Punctuation
// between the ranges shares levels with the letters that follow: ':' gives 10 as 'A' does, '['
// gives 36 as 'a' does. Anything below '0' gives -1, no level at all. The highest result, 62,
// still fits the 64 bits of PRIVEL_BITS.
int access_level(unsigned char c) {
  if (c >= 0x7B) return 62;
  if (c >= 'a') return c - 'a' + 36;  // 'a'..'z'
  if (c >= 0x5B) return c - 55;       // 0x5B..0x60
  if (c >= 'A') return c - 'A' + 10;  // 'A'..'Z'
  if (c >= 0x30) return c - 48;       // '0'..'9', 0x3A..0x40
  return -1;
}

// The list's entries by upper-cased path, so that a list of thousands of
// directories is not searched from its head for each line. It describes
// the list that begins at g_indexed_first with FD_CNT entries, and is made
// again from the list when that is not the one.
std::unordered_map<std::string, FD_ENTRY*> g_by_path;
const FD_ENTRY* g_indexed_first = nullptr;

FD_ENTRY* find_entry(const char* path) {
  // Head and count must both agree before the index is used. load_directory_list resets the list
  // without touching the index, so this test is what discards the old pointers before one is
  // returned.
  if (g_indexed_first != FIRST_FD || g_by_path.size() != FD_CNT) {
    g_by_path.clear();
    for (FD_ENTRY* e = FIRST_FD; e != nullptr; e = e->NEXT)
      g_by_path.emplace(ascii_upper(std::string(e->DIR_PATH)), e);
    g_indexed_first = FIRST_FD;
  }
  auto it = g_by_path.find(ascii_upper(std::string(path)));
  return it == g_by_path.end() ? nullptr : it->second;
}

}  // namespace

void SET_PRIVEL_BITS(FD_ENTRY* entry, unsigned char access, char mode) {
  int level = access_level(access);
  if (level < 0) return;
  // Bits are only ORed in, so repeated calls for one entry add up. With '=' the loop runs once:
  // 'A' is level 10, which sets 0x80 >> 2 = 0x20 in byte 1.
  for (int i = (mode == '=') ? level : 0; i <= level; ++i)
    entry->PRIVEL_BITS[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
}

int LOAD_FD_TABLE(char* line, char group) {
  char original[512];
  COPY_P(original, line, sizeof original);

  char mode = line[0];
  char access = 0;
  size_t i = 0;
  // The last letter or digit before the blank wins, so "X3" gives '3'. A leading '=' is skipped
  // here and lives on in mode.
  for (; line[i] != '\0' && line[i] != ' '; ++i)
    if (is_alnum(line[i])) access = line[i];
  // The line's sense is lost without a level or without a path; the
  // sysop hears of it, the console does not.
  if (line[i] == '\0' || access == 0) {
    diag("KVDIR.BBS line ignored, it needs an access level, a blank and a path: \"%s\"", original);
    return 0;
  }
  while (line[i] == ' ') ++i;
  if (line[i] == '\0') {
    diag("KVDIR.BBS line ignored, it needs an access level, a blank and a path: \"%s\"", original);
    return 0;
  }

  // The path field moves to the head of the buffer, where the caller's
  // LOADERROR message finds it.
  char* end = strchr(line + i, ' ');
  if (end != nullptr) *end = '\0';
  // Source and target overlap within one buffer, hence memmove; the extra byte carries the
  // terminator along.
  memmove(line, line + i, strlen(line + i) + 1);
  uint8_t dc4 = 0;
  if (line[0] == 0x14) {
    dc4 = 1;
    DELETE(line, 1, 1);
  }

  // path[,second field[,listing[,CD]]]: only commas after the first
  // character of each part separate.
  char path[512];
  char listing[512] = "";
  COPY_P(path, line, sizeof path);
  int comma = POS(",", path);
  if (comma > 0) {
    char* rest = path + comma + 1;
    path[comma] = '\0';
    int second = POS(",", rest);
    // For "Disc,,cd" the second comma is at index 4 and listing becomes ",cd", the form that the
    // empty-field branch below recognises.
    if (second > 0) COPY_P(listing, rest + second + 1, sizeof listing);
  }
  if (strchr(path, '/') != nullptr)
    diag("KVDIR.BBS path with forward slashes, stored as written: \"%s\" (DOS paths take"
         " backslashes: D:\\FILES\\UTIL)", path);
  PROCESS_PATHNAME(path);
  // Must precede the copy into DIR_PATH, which has 61 bytes with the terminator. The length counts
  // the path after PROCESS_PATHNAME, not as written.
  if (strlen(path) > static_cast<size_t>(kDirPathMax)) {
    printf("\nLine ignored, path longer than %d characters: %s", kDirPathMax, original);
    return 0;
  }

  uint8_t cdrom = 0;
  if (listing[0] != '\0') {
    str_upper(listing);
    const char* mark = strchr(listing + 1, ',');
    if (mark != nullptr) {
      cdrom = (mark[1] == 'C' && mark[2] == 'D') ? 1 : 0;
      listing[mark - listing] = '\0';
    } else if (listing[0] == ',' && listing[1] == 'C' && listing[2] == 'D') {
      // An empty listing field before the CD mark: the default listing.
      cdrom = 1;
      listing[0] = '\0';
    }
  }
  if (listing[0] == '\0') {
    COPY_P(listing, path, sizeof listing);
    strcat(listing, "FILES.BBS");
  }
  // A default listing adds nine characters to the path, so a path of 51 is the longest that can do
  // without a listing of its own.
  if (strlen(listing) > static_cast<size_t>(kDirPathMax)) {
    printf("\nLine ignored, listing path longer than %d characters: %s", kDirPathMax, original);
    return 0;
  }

  FD_ENTRY* entry = find_entry(path);
  // A group letter replaces the line's own level and mode, yet the line must still have carried a
  // level to get past the checks above.
  if (group != 0) {
    access = group;
    mode = '=';
  }
  // Only the access bits are merged; the listing, CD and DC4 values of the first line for the path
  // stay.
  if (entry != nullptr) {
    SET_PRIVEL_BITS(entry, static_cast<unsigned char>(access), mode);
  } else {
    // The parentheses zero the record, so NEXT ends the list and the access bits start out clear.
    entry = new (std::nothrow) FD_ENTRY();
    if (entry == nullptr) return 1;
    strcpy(entry->DIR_PATH, path);
    strcpy(entry->LISTING_PATH, listing);
    SET_PRIVEL_BITS(entry, static_cast<unsigned char>(access), mode);
    entry->CDROM = cdrom;
    entry->DC4_MARK = dc4;
    // Moving the index's head along with the list's, and adding to both below, spares find_entry a
    // rebuild on the next line.
    if (LAST_FD == nullptr)
      g_indexed_first = FIRST_FD = entry;
    else
      LAST_FD->NEXT = entry;
    LAST_FD = entry;
    ++FD_CNT;
    g_by_path.emplace(ascii_upper(std::string(path)), entry);
  }

  if (mode == '=')
    printf("\n%c%c   ", mode, access);
  else
    printf("\n%c    ", access);
  printf("%s", path);
  return 0;
}

LOAD_RESULT load_directory_list() {
  char name[128];
  snprintf(name, sizeof name, "%sKVDIR.BBS", KVPATH);
  TEXT_FILE* list = text_open(name);
  uint16_t first_error = dos::kErrNone;
  char first[128];
  if (list == nullptr) {
    // Taken at once, because the second open below replaces the last error.
    first_error = dos::last_error();
    strcpy(first, name);
    snprintf(name, sizeof name, "%sKVDIR.BBS", BBS_PATH);
    list = text_open(name);
  }
  if (list == nullptr) {
    const uint16_t e = dos::last_error();
    const std::string where = host_name(first);
    const std::string also = host_name(name);
    if (where == also)
      diag("cannot open %s: %s", where.c_str(), dos::reason(first_error));
    else
      diag("cannot open %s: %s; nor %s: %s", where.c_str(), dos::reason(first_error),
           also.c_str(), dos::reason(e));
    printf("\nERROR: cannot open %sKVDIR.BBS", KVPATH);
    printf("\n                or %sKVDIR.BBS\n", BBS_PATH);
    return LOAD_NO_FILE;
  }

  FIRST_FD = LAST_FD = nullptr;
  FD_CNT = 0;
  char group = 0;
  char line[512];
  int16_t len;
  while ((len = FGETS_P(line, sizeof line, list)) != -1) {
    if (len <= 0) continue;
    if (line[0] == '.') {
      SQUEEZE_BLANKS(line);
      // ".=B" puts the lines that follow under 'B'; any other dot line ends the group.
      group = (line[1] == '=') ? line[2] : 0;
    } else if (line[0] == ' ' || line[0] == '\t') {
      continue;
    } else if (LOAD_FD_TABLE(line, group) == 1) {
      printf("\nLOADERROR at %s", line);
      break;
    }
  }
  text_close(list);

  if (FD_CNT == 0) {
    printf("\nCannot find any files to process!\n");
    return LOAD_EMPTY;
  }
  return LOAD_OK;
}

void free_fd_table() {
  FD_ENTRY* e = FIRST_FD;
  while (e != nullptr) {
    FD_ENTRY* next = e->NEXT;
    delete e;
    e = next;
  }
  FIRST_FD = LAST_FD = nullptr;
  FD_CNT = 0;
  // The index holds plain pointers to the entries just deleted, so it has to go with them.
  g_by_path.clear();
  g_indexed_first = nullptr;
}

}  // namespace tallydex
