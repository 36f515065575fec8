// Builds the benchmark's host tree: KV/KVDIR.BBS and directories of real
// files with their FILES.BBS, every second directory (and its files) in
// lower-case host names. Of every 200 listed names, one is also listed in
// the area before (a duplicate, its file in both) and one has no file.
#pragma once

#include <string>

// Returns the number of directories made, or -1 on a host error.
int generate_tree(const std::string& root, long files, long per_directory);
