// The home directory and the host's configuration file KV.CNF.
#pragma once

namespace tallydex {

// Path settings in normalised form (upper case, final backslash, or empty
// for the current directory); at most 79 characters. LAN_PATH, the third,
// belongs to the store, which reads it.
extern char KVPATH[80];
extern char BBS_PATH[80];

// Sets KVPATH from the environment variable of that name, else from the
// current directory, and copies it to BBS_PATH and LAN_PATH. Returns 0, or 1
// after an error message when the home directory does not fit.
int set_home();
// Reads the BB= and LR= lines of KVPATH + "KV.CNF", when it can be opened.
void read_kv_cnf();

// Linux habits in KVPATH: a slash is taken as a backslash, and doubled
// separators and a trailing one are folded: "D:/KV/", "D:\KV\\" and "D:\KV"
// name one home directory. A lone separator stays: it is the root.
void normalise_kvpath(char* path);
// Whether the DOS directory (normalised, or empty) exists.
bool is_directory(const char* dos_dir);

}  // namespace tallydex
