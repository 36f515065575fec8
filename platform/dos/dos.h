// The DOS services the programs use, over the host's file system.
//
// Paths are DOS paths ("D:\FILES\UTIL\FILES.BBS", "\A\B", "A\B"); drives come
// from DOSDRIVE_<L>. Every call that can fail returns -1 and leaves the DOS
// error code for last_error() and extended_error(), as int 21h leaves it in
// AX and function 59h reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dos {

namespace host {
class Host;
}

// DOS error codes (the subset the host can produce).
enum : uint16_t {
  kErrNone = 0,
  kErrInvalidFunction = 1,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpenFiles = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrInvalidAccess = 12,
  kErrNotSameDevice = 17,
  kErrNoMoreFiles = 18,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrGeneralFailure = 31,
  kErrSharingViolation = 32,
  kErrLockViolation = 33,
  kErrDiskFull = 39,
  kErrFileExists = 80,
};

// Extended error information (int 21h function 59h).
struct ExtError {
  uint16_t code;    // DOS error code of the last failure
  uint8_t err_class;
  uint8_t action;   // suggested action: 1 retry, 2 delay and retry, 3 user, 4 abort...
  uint8_t locus;
};

// Open modes (function 3Dh): access in bits 0..2, sharing in bits 4..6.
enum : uint8_t {
  kOpenRead = 0x00,
  kOpenWrite = 0x01,
  kOpenReadWrite = 0x02,
  kDenyNone = 0x40,
};

// File attributes.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// Seek origins (function 42h).
enum : int { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

uint16_t last_error();
ExtError extended_error();
// The host system's wording for a DOS error code, for messages to the
// sysop ("No space left on device"); never a bare number.
const char* reason(uint16_t code);

// DOS version, major and minor (5.0).
int version_major();
int version_minor();

// Function 3Ch: create or truncate. Returns a handle (>= 5) or -1.
int create(const char* path, uint8_t attr = 0);
// Function 5Bh: create, failing with kErrFileExists when the file exists.
int create_new(const char* path, uint8_t attr = 0);
// Function 3Dh: open an existing file with access and sharing mode.
int open(const char* path, uint8_t mode);
// Function 3Eh. 0 or -1.
int close(int handle);
// Functions 3Fh/40h. Bytes transferred, or -1. A write of 0 bytes on a full
// disk returns 0, as DOS does.
int32_t read(int handle, void* buf, uint16_t count);
int32_t write(int handle, const void* buf, uint16_t count);
// Function 42h. The new position, or -1.
int32_t seek(int handle, int32_t offset, int origin);
// File length in bytes, or -1 (the handle's position is unchanged).
int32_t length(int handle);
// File length as DOS reports it from a seek to the end (DX:AX, unsigned 32
// bits): a file of 4 GiB or more reads as 0xFFFFFFFF. 0, or -1.
int size32(int handle, uint32_t* size);
// Function 57h: the DOS packed date and time of the file's modification time.
int get_ftime(int handle, uint16_t* date, uint16_t* time);
// Function 41h. 0 or -1.
int unlink(const char* path);
// Function 56h. 0 or -1; fails when the target exists.
int rename(const char* from, const char* to);
// Function 5Ch: op 0 lock, 1 unlock a region of the handle's file. 0 or -1
// (kErrLockViolation when another handle holds an overlapping region).
int lock(int handle, uint32_t start, uint32_t len, int op);

// Reads and writes of a region that another handle has locked fail with
// kErrLockViolation, as under DOS with file sharing loaded. Testing for such
// a lock costs a system call, so by default it is done only on files this
// process has itself locked through some handle (programs that share files
// lock them); strict mode tests every read and write. Strict mode starts on
// when the environment variable DOSSHARE is set to anything but "" or "0".
void set_strict_locking(bool on);

// Function 5Ch's question without the lock: 1 when another handle (of this
// or another process) holds a lock overlapping the region, 0 when none
// does, -1 for a bad handle or when the host cannot tell.
int held_elsewhere(int handle, uint32_t start, uint32_t len);

// Directory search (functions 4Eh/4Fh) through a disk transfer area.
// The record is what DOS keeps in the DTA: its reserved bytes hold the state
// of the search, so a caller that saves and restores it can interleave
// searches.
struct FindRecord {
  uint8_t reserved[21];
  uint8_t attrib;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
};

// Functions 1Ah/2Fh.
void set_dta(FindRecord* dta);
FindRecord* get_dta();
// 0 when an entry was found and written to the DTA, else -1 with the DOS
// error 2 or 3 for a bad path, 18 when no more entries match. Normal files are
// always reported; hidden, system and directory entries only when attr asks
// for them.
int find_first(const char* pattern, uint8_t attr);
int find_next();
// Whether a search would report a file of this name: an 8.3 name of the
// characters DOS allows once upper-cased. A file the open finds under a
// name a search does not show (a longer host name) is no such file.
bool search_shows(const char* name);

// A directory search taken whole, so that directories can be read ahead on
// other threads. plan_snapshot resolves the pattern as find_first does (a
// DOS service like the others: one thread at a time); take_snapshot then
// reads the directory from the host it is given and touches no state of the
// DOS services, so it may run on any thread when that host's thread_safe()
// says so.
struct SearchSnapshot {
  std::string dir;          // the host directory
  bool resolved = false;    // the pattern named a directory; dev and ino are its identity
  uint64_t dev = 0, ino = 0;
  bool dots = false;        // "." and ".." are searched (the directory is no drive root)
  char pattern[11] = {};
  uint8_t attr = 0;
  uint16_t error = kErrNone;  // find_first's error; kErrNone when it found an entry
  // The entries find_first and find_next report, in their order (the
  // reserved bytes left zero).
  std::vector<FindRecord> found;
  // The directory's names and its times when they were read (listed: it
  // was read), which later case-blind lookups in it may use, as they use a
  // search's.
  bool listed = false;
  std::vector<std::string> names;
  int64_t mtime_ns = 0, ctime_ns = 0;
};
void plan_snapshot(const char* pattern, uint8_t attr, SearchSnapshot* s);
void take_snapshot(host::Host& host, SearchSnapshot* s);
// Entry i of a taken snapshot into *r, as the search reports it: 0, or -1
// with last_error() as find_first (i = 0) or find_next would leave it.
// Entry 0 also hands the directory's names on to later case-blind lookups,
// as find_first does.
int find_in_snapshot(const SearchSnapshot& s, size_t i, FindRecord* r);

// Function 47h with the drive: the current directory as DOS shows it,
// "D:\SUB\DIR" (or the host path with backslashes when it lies under no
// drive). Returns 0, or -1 when it does not fit in size bytes.
int get_cwd(char* buf, size_t size);

// Environment variable, or nullptr.
const char* get_env(const char* name);

// Maps a DOS path to the host path it names, following the rules of the
// drive mapping. 0 or -1. Exposed for tools and tests.
int resolve(const char* dos_path, char* host_path, size_t size);

// Whether the DOS path lies on a mapped drive: it names a mapped drive, or
// it has no drive letter and a mapped drive holds the current directory (a
// path without a letter lies on that drive, the longest root winning; with
// none, on the host's root). Only the text and the current directory are
// looked at; the path need not exist, and ".." cannot climb off its drive.
// A path read from a file that others write is used only when this holds.
bool on_mapped_drive(const char* path);

// A DOS path that names the host path (absolute, or relative to the
// current directory) whatever the current directory is and whatever drives
// are mapped: "?:" and the path with backslashes, a drive letter no DOS
// path has and on_mapped_drive() refuses. For the sysop's own host paths.
// Its names are the host's: matched as every name is (exactly, then
// case-blind), but not held to DOS's rules for names.
std::string from_host_path(const std::string& host_path);

// Gives an existing file a second name in the same file system (a hard
// link). 0 or -1 (kErrFileExists when new_path exists).
int link(const char* existing, const char* new_path);
// Renames from to to, replacing an existing to in one step, so that to
// names either the old or the new file at every moment. 0 or -1.
int replace(const char* from, const char* to);

// Function 68h (commit file): what this process wrote to the handle's file
// goes to the disk, so that it outlives a power cut (the host's fdatasync).
// A file this process has neither created nor written since it last
// committed it costs no host call. 0, or -1 with the DOS error; a file
// system that offers no such call counts as done. A failed commit is final:
// every later commit of that file fails with the same error until the
// process ends (the host reports a lost write once, and a second sync would
// succeed over it).
int commit(int handle);
// The same for a directory's names: the files this process created,
// renamed, linked or deleted in the directory dir (a DOS path; "" is the
// current directory) since it last committed it go to the disk (the
// host's fsync of the directory). A directory this process has not
// changed costs no host call. 0, or -1 with the DOS error; a file system
// that refuses a directory's fsync counts as done. A failure is final, as
// commit's.
int commit_dir(const char* dir);
// Commits the files of count handles as commit does, side by side where
// the host takes calls from several threads (a journalling file system then
// puts them on the disk in one go), else one after another. 0, or -1 with
// the DOS error of the first commit that failed; the others are done.
int commit_all(const int* handles, int count);
// 1 when this process created the handle's file and has not committed it
// since: nothing in it can have been said to be on the disk. 0 otherwise,
// -1 for a bad handle.
int never_committed(int handle);

// Forgets open handles and searches; for tests that start afresh.
void reset_for_tests();

}  // namespace dos
