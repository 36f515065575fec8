// Pieces shared by the DOS services' source files; not for callers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos/host.h"

namespace dos::detail {

// Records a failure for last_error() and returns -1.
int fail(uint16_t code);

// The longest path DOS takes (128 bytes with the terminator), and the
// longest directory part of a path on a drive (DOS keeps 64 bytes for it).
constexpr size_t kMaxPath = 127;
constexpr size_t kMaxDirPart = 64;

// The drive letter of a host path (from_host_path): no DOS text names it.
constexpr char kHostDrive = '?';

enum class Use {
  Existing,  // a file that should exist (open, delete, rename's source)
  Create,    // a file that may not exist yet
  Pattern,   // a directory and a search pattern in the last component
  Any,       // anything, a directory included (resolve())
};

struct Resolved {
  std::string host;       // the host path (for Pattern: the directory)
  std::string name;       // the last component as given (for Pattern: the pattern)
  bool exists = false;    // the named file or directory exists (not for Pattern)
  host::Stat st;          // its state, when it exists
};

// Maps a DOS path to the host. 0, or the DOS error code.
uint16_t resolve_path(const char* dos_path, Use use, Resolved* out);

// A listing of the host directory dir, read when it was in state st, for
// case-blind lookups of its names (kept while the directory's times stay).
void remember_listing(const std::string& dir, const host::Stat& st, std::vector<std::string> names);

// The host directory that is the root of drive 0..25 ("" when unmapped);
// "/" comes back as "/".
std::string drive_root(int drive);
// True for the host root and the root of a mapped drive.
bool is_drive_root(const std::string& host_dir);

// 8.3 names in their 11-character directory form (name and extension padded
// with blanks). With wild, '*' fills the rest of its part with '?'.
// False when the text is no valid name.
bool to_fcb(const std::string& name, char fcb[11], bool wild);
// Whether a search shows the host name (len bytes): an 8.3 name of the
// characters DOS allows once upper-cased. When it does, dos (13 bytes)
// holds the upper-cased name and fcb its to_fcb form; else both are
// undefined.
bool shown_name(const char* host, size_t len, char dos[13], char fcb[11]);
bool fcb_match(const char pattern[11], const char name[11]);
bool has_wildcards(const std::string& s);

// DOS packed date and time of a modification time, in local time, clamped
// to what the words hold (1980 to 2107).
void pack_time(int64_t mtime, uint16_t* date, uint16_t* time);

// Drops every search (for reset_for_tests).
void reset_searches();

}  // namespace dos::detail
