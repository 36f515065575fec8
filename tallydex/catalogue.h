// The catalogue's layout: FILE_REC, the databases' names and their index
// sizes, and the files of a run at work. TALLYDEX writes the catalogue and the orda tool reads it; both take
// these facts from here, and the header holds nothing else, so the tool
// shares them without TALLYDEX's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tallydex {

// Byte offsets of FILE_REC (little-endian, nothing aligned).
enum : int {
  REC_DELETED = 0,
  REC_FILE_NAME = 1,     // 31 bytes, zero-terminated, the key
  REC_DIR_PATH = 32,     // 61 bytes, zero-terminated
  REC_FILE_SIZE = 93,    // 32-bit
  REC_FILE_MONTH = 97,
  REC_FILE_DAY = 98,
  REC_FILE_YEAR = 99,    // 16-bit
  REC_PRIVEL_BITS = 101, // 8 bytes
  REC_ORIGIN = 109,      // 0 disk, 7 listing line
  REC_CDROM = 110,
  REC_DC4_MARK = 111,
  FILE_REC_LEN = 112,
  // Record 0, the header: records offered to the database during the run.
  REC_FILE_COUNT = 93,
};

enum : uint8_t { ORIGIN_DISK = 0, ORIGIN_LISTING = 7 };

constexpr int kDatabases = 5;

// The index sizes of the databases, in place of the store's own table.
constexpr uint16_t kIndexSizes[7] = {313, 1051, 4127, 8123, 16127, 24121, 65521};

// Database n's name: "FILES_n", with prefix "O" the previous run's
// "OFILES_n".
inline void database_name(char* out, size_t size, const char* prefix, int n) {
  std::snprintf(out, size, "%sFILES_%d", prefix, n);
}

// A database file's DOS path: dir (empty, or ending in a separator), name,
// '.', ext.
inline void database_path(char* out, size_t size, const char* dir, const char* name,
                          const char* ext) {
  std::snprintf(out, size, "%s%s.%s", dir, name, ext);
}
inline void database_path(char* out, size_t size, const char* dir, const char* prefix, int n,
                          const char* ext) {
  char name[16];
  database_name(name, sizeof name, prefix, n);
  database_path(out, size, dir, name, ext);
}

// The run's files in the LAN directory: the lock a run holds from before
// it renames anything until it ends, and the marker that records, while a
// run is at work, one byte per database, which files hold that database's
// last complete set:
//   'F' (or nothing yet): FILES_n.CTL and FILES_n.IDX, not yet set aside;
//   'R' while they are renamed (claimed for all five at once before the
//       first rename): for each of the two files, FILES_n.x where it still
//       exists, else OFILES_n.x (the backups of the run before were
//       deleted before this state was written);
//   'O' once both are renamed: OFILES_n; FILES_n is this run's, unfinished.
constexpr char kRunLockName[] = "TALLYDEX.LCK";
constexpr char kRunMarkerName[] = "TALLYDEX.RUN";
enum : char { ROTATE_KEPT = 'F', ROTATE_RENAMING = 'R', ROTATE_SET_ASIDE = 'O' };

}  // namespace tallydex
