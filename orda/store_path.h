// A STORE argument (host path or DOS path, without extension) as the store
// library takes it: directory and base name.
#pragma once

#include <cstdint>
#include <string>

namespace orda_tool {

struct StorePath {
  std::string dir;   // DB_PATH: "" for the current directory, else ending in a backslash
  std::string name;  // DB_NAME
  // The DOS path of one of the store's files, e.g. file(".CTL").
  std::string file(const char* extension) const;
};

// Slashes become backslashes; a .CTL or .IDX ending (any case) is dropped. False, with a message, when the name is empty or the
// directory, name or full file name do not fit the store's fields (79, 15
// and 79 characters).
bool split_store_path(const std::string& store, StorePath* out, std::string* error);

// A path given to the tool as the sysop wrote it: a host path with its
// slashes, a DOS path as it is. Messages show paths this way, never the
// internal DOS form of a host path.
std::string shown_path(const std::string& dos_path);

// The store as messages name it: the host path of its files without their
// extension; where that cannot be found, the path as the sysop wrote it.
std::string store_name(const StorePath& path);

// A directory argument (catalog DIR) as DB_PATH, ending in a backslash.
bool directory_path(const std::string& dir, std::string* out, std::string* error);

// The host path of a DOS path, through the drive variables. False, with a
// message naming the path and the reason, when it names none.
bool host_path(const std::string& dos_path, std::string* out, std::string* error);

// Why the file a DOS path names cannot be opened (for writing when `write`):
// "cannot open HOST: reason", or a drive that is not mapped; "" when it can.
std::string open_problem(const std::string& dos_path, bool write);

// "cannot open HOST: not a regular file" when the file a DOS path names is
// there but is not a regular file (a FIFO, a device, a directory), which no
// command works on: a FIFO would hold it, a device feed it without end.
// "" otherwise, a missing file included.
std::string irregular_file(const std::string& dos_path);

// Why an expansion or reorganisation kept the old index (the control block's swap_error).
std::string swap_reason(uint16_t code);

}  // namespace orda_tool
