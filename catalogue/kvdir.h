// The areas of KVDIR.BBS as a publishing tool needs them: each directory
// once, in the file's order, with its listing and the description hosts
// keep in the second field of its path field. Read by the rules TALLYDEX loads the file with
// (docs/formats.md): the same lines, group lines and comments skipped, the
// same lines ignored, and lines naming one directory merged into the first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

struct KvdirArea {
  std::string directory;  // normalised: upper case, ending in a backslash
  std::string title;      // the second field's bytes; "" when there is none
  std::string listing;    // its listing's DOS path, upper case
};

// A text file's lines as TALLYDEX reads them (KVDIR.BBS, listings): pieces
// of at most 507 bytes ending at LF, each cut at its first LF, CR or NUL; a
// piece that begins with Ctrl-Z ends the file. Each line is handed to
// `line` in order; the views point into `text`.
void for_each_text_line(std::string_view text, const std::function<void(std::string_view)>& line);

// The areas of a KVDIR.BBS file's contents.
std::vector<KvdirArea> read_kvdir(const std::string& text);

}  // namespace catalogue
