// catalog --format html|list: the selected records published as a web page
// (or an index page and a page per area) or as a plain-text file list.
#pragma once

#include <string>
#include <vector>

#include "catalogue/records.h"
#include "catalogue/page.h"
#include "catalogue/run_state.h"

namespace catalogue {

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

// A --link value, DOSDIR=URL: DOSDIR as stored directories read it (upper
// case, CP437, ending in '\\'), URL ending in '/'. False when either is missing.
bool parse_link(const std::string& text, DownloadLink* out);

// Gives each entry its description from the listings of the areas that
// the KVDIR.BBS at the host path `kvdir` names; *unreadable counts the
// listings that could not be read. False, with *error, when the file
// itself cannot be read.
bool describe_entries(const std::string& kvdir, std::vector<CatalogEntry>& entries, int* unreadable,
                      std::string* error);

// A record chosen for publishing: its database and its bytes, in a store
// image that outlives the publishing.
struct CatalogRecord {
  int database;
  const uint8_t* bytes;
};

// How a publishing went: when it failed, the file or directory that
// stopped it and the message that says why (naming it); and how many
// listings could not be read for descriptions, whether or not it failed.
struct PublishOutcome {
  std::string path;
  std::string error;
  int unreadable_listings = 0;
};

// Publishes the records read from the catalogue's `files`: to the output
// file or split directory of the request, or else to `out`. False, with
// the reason in *outcome, when a file could not be read or written.
bool publish_catalog(const PublishRequest& request, const CatalogueFiles& files, const std::vector<CatalogRecord>& records,
                     std::ostream& out, PublishOutcome* outcome);

}  // namespace catalogue
