// catalog --format html|list: the selected records published as a web page
// (or an index page and a page per area) or as a plain-text file list.
#pragma once

#include <string>
#include <vector>

#include "tools/catalog.h"
#include "tools/catalog_page.h"
#include "tools/command.h"
#include "tools/run_state.h"

namespace orda_tool {

enum class PublishFormat { kHtml, kList };

struct PublishRequest {
  PublishFormat format = PublishFormat::kHtml;
  std::string output;     // -o FILE (host path); "" for standard output
  std::string split_dir;  // --split OUTDIR (host path), html only
  std::string kvdir;      // --kvdir FILE (host path): area order, titles and descriptions
  bool hide_paths = false;
  std::string title;      // --title TEXT; "" for the default
  int new_days = -1;      // --new DAYS; -1 when not given
  std::vector<DownloadLink> links;  // --link DOSDIR=URL
};

// Whether the format names a publishing format.
bool parse_publish_format(const std::string& text, PublishFormat* out);

// The publishing options of the command line; false after a usage error
// (its status in *code).
bool publish_request(Invocation& call, PublishFormat format, PublishRequest* out, int* code);

// Gives each entry its description from the listings of the areas that
// the KVDIR.BBS at the host path `kvdir` names; one line on `err` counts
// the listings that could not be read. False, with *error, when the file
// itself cannot be read.
bool describe_entries(const std::string& kvdir, std::vector<CatalogEntry>& entries, std::ostream& err,
                      std::string* error);

// A record chosen for publishing: its database and its bytes, in a store
// image that outlives the publishing.
struct CatalogRecord {
  int database;
  const uint8_t* bytes;
};

// Publishes the records read from the catalogue's `files`; the exit status.
int publish_catalog(Invocation& call, const PublishRequest& request, const CatalogueFiles& files,
                    const std::vector<CatalogRecord>& records);

}  // namespace orda_tool
