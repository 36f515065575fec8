// The shell's REN and DEL, done in-process: nothing here ever starts a
// shell, so a path from a configuration file cannot change what a command
// does. Failures print what the DOS shell prints.
#pragma once

namespace shell {

// Runs one command line: "REN old new" (extra blanks allowed) or "DEL path".
// Returns 0 on success, 1 when the command failed (after printing the
// shell's message), 2 for a command other than REN or DEL.
int run(const char* command_line);

// REN: renames old to new within old's directory; new carries no directory.
// Prints "Duplicate file name or file not found" on failure.
int ren(const char* old_path, const char* new_name);
// DEL: deletes the file or, with * and ? in the last component, every
// matching file. Prints "File not found" when nothing matched.
int del(const char* path);

}  // namespace shell
