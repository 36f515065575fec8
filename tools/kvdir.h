// The areas of KVDIR.BBS as a publishing tool needs them: each directory
// once, in the file's order, with the description hosts keep in the second
// field of its path field. Read by the rules TALLYDEX loads the file with
// (docs/formats.md): the same lines, group lines and comments skipped, the
// same lines ignored, and lines naming one directory merged into the first.
#pragma once

#include <string>
#include <vector>

namespace orda_tool {

struct KvdirArea {
  std::string directory;  // normalised: upper case, ending in a backslash
  std::string title;      // the second field's bytes; "" when there is none
};

// The areas of a KVDIR.BBS file's contents.
std::vector<KvdirArea> read_kvdir(const std::string& text);

}  // namespace orda_tool
