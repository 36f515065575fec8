// catalog --format html|list: the selected records published as a web page
// (or an index page and a page per area) or as a plain-text file list.
#pragma once

#include <string>
#include <vector>

#include "tools/catalog.h"
#include "tools/command.h"
#include "tools/run_state.h"

namespace orda_tool {

enum class PublishFormat { kHtml, kList };

struct PublishRequest {
  PublishFormat format = PublishFormat::kHtml;
  std::string output;     // -o FILE (host path); "" for standard output
  std::string split_dir;  // --split OUTDIR (host path), html only
  std::string kvdir;      // --kvdir FILE (host path): area order and titles
  bool hide_paths = false;
};

// Whether the format names a publishing format.
bool parse_publish_format(const std::string& text, PublishFormat* out);

// The publishing options of the command line; false after a usage error
// (its status in *code).
bool publish_request(Invocation& call, PublishFormat format, PublishRequest* out, int* code);

// Publishes the entries read from the catalogue's `files`; the exit status.
int publish_catalog(Invocation& call, const PublishRequest& request, const CatalogueFiles& files,
                    std::vector<CatalogEntry> entries);

}  // namespace orda_tool
