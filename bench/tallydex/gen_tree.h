// Builds the benchmark's host tree: KV/KVDIR.BBS and directories of real
// files with their FILES.BBS, every second directory (and its files) in
// lower-case host names.
#pragma once

#include <string>

// Returns the number of directories made, or -1 on a host error.
int generate_tree(const std::string& root, long files, long per_directory);
