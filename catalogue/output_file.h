// Files the tool publishes (web pages, file lists): written whole to a
// temporary file beside the target and renamed over it, so that a reader
// (a web server, a caller downloading the list) sees the old file or the new
// one, never a part.
#pragma once

#include <string>

namespace catalogue {

// Replaces the host file `path` with `content`. The new file gets the mode a
// newly created file gets (0666 less the umask). False, with a message
// naming the file and the system's reason, when it cannot; the old file is
// then untouched and no temporary file is left.
bool replace_file(const std::string& path, const std::string& content, std::string* error);

}  // namespace catalogue
