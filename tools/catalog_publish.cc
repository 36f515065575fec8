/*
 * Turns the publishing options and the catalogue's entries into finished output. publish_request
 * fills the request and checks it; publish_catalog then groups the entries into areas, sets the
 * page times and writes a split site, a single page or a plain list. Grouping first sorts by
 * directory and name, then brings the areas that KVDIR.BBS names to the front.
 */
#include "tools/catalog_publish.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <sstream>

#include "platform/ascii.h"
#include "storecheck/store_image.h"
#include "tools/catalog_index.h"
#include "tools/catalog_page.h"
#include "tools/kvdir.h"
#include "tools/output_file.h"
#include "tools/store_path.h"

using namespace storecheck;

namespace orda_tool {

namespace {

// When the catalogue was written: the latest modification time of its data
// files.
std::time_t catalogue_time(const CatalogueFiles& files) {
  // Stays 0 when no file can be examined, which a page shows as 1970-01-01.
  std::time_t latest = 0;
  for (const std::string& ctl : files.ctl) {
    std::string host, error;
    struct stat st {};
    if (host_path(ctl, &host, &error) && ::stat(host.c_str(), &st) == 0) latest = std::max(latest, st.st_mtime);
  }
  return latest;
}

// The areas the entries fall into, in KVDIR.BBS order (those it does not
// name after them, by directory), each area's files by name.
std::vector<PageArea> group_areas(std::vector<CatalogEntry> entries, const std::string& kvdir_text) {
  // The sort is stable, so entries with the same directory and name keep their incoming order. It
  // also puts each directory's entries side by side, which the next loop needs in order to start
  // an area only where the directory changes.
  std::stable_sort(entries.begin(), entries.end(), [](const CatalogEntry& a, const CatalogEntry& b) {
    return a.directory != b.directory ? a.directory < b.directory : a.name < b.name;
  });
  std::vector<PageArea> by_path;
  for (CatalogEntry& e : entries) {
    if (by_path.empty() || by_path.back().directory != e.directory) {
      by_path.emplace_back();
      by_path.back().directory = e.directory;
    }
    // The move comes last, since the lines above still read e.directory.
    by_path.back().files.push_back(std::move(e));
  }
  // KVDIR.BBS's areas first, in its order, with its titles.
  std::vector<PageArea> areas;
  std::vector<bool> taken(by_path.size(), false);
  for (const KvdirArea& k : read_kvdir(kvdir_text)) {
    for (size_t i = 0; i < by_path.size(); ++i) {
      // `taken` is tested first, so an area that has been moved away is not read again and a
      // directory listed twice keeps its first title. Upper-casing is for the comparison only;
      // directories that differ just in ASCII case stay separate areas but match the same
      // KVDIR.BBS line.
      if (taken[i] || ascii_upper(by_path[i].directory) != k.directory) continue;
      taken[i] = true;
      by_path[i].title = k.title;
      areas.push_back(std::move(by_path[i]));
    }
  }
  for (size_t i = 0; i < by_path.size(); ++i)
    if (!taken[i]) areas.push_back(std::move(by_path[i]));
  return areas;
}

}  // namespace

// *out is left alone when the text names no format.
bool parse_publish_format(const std::string& text, PublishFormat* out) {
  if (text == "html") *out = PublishFormat::kHtml;
  else if (text == "list") *out = PublishFormat::kList;
  else return false;
  return true;
}

bool publish_request(Invocation& call, PublishFormat format, PublishRequest* out, int* code) {
  out->format = format;
  if (const std::string* o = call.value("output")) out->output = *o;
  if (const std::string* s = call.value("split")) out->split_dir = *s;
  if (const std::string* k = call.value("kvdir")) out->kvdir = *k;
  out->hide_paths = call.flag("hide-paths");
  const char* problem = nullptr;
  // The first broken rule supplies the message. Empty names are refused because an empty string in
  // the request stands for an option not given: an empty --output would otherwise write to
  // standard output.
  if (!out->split_dir.empty() && format != PublishFormat::kHtml) problem = "--split goes with --format html";
  else if (!out->split_dir.empty() && !out->output.empty()) problem = "--split and --output exclude each other";
  else if ((call.value("output") && out->output.empty()) || (call.value("split") && out->split_dir.empty()))
    problem = "--output and --split need a file or directory name";
  if (problem == nullptr) return true;
  *code = call.usage_error(problem);
  return false;
}

int publish_catalog(Invocation& call, const PublishRequest& request, const CatalogueFiles& files,
                    std::vector<CatalogEntry> entries) {
  std::string kvdir_text;
  if (!request.kvdir.empty()) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_host_file(request.kvdir, &bytes, &error)) return call.failure(error);
    kvdir_text.assign(bytes.begin(), bytes.end());
  }
  std::vector<PageArea> areas = group_areas(std::move(entries), kvdir_text);
  PageInfo info;
  info.hide_paths = request.hide_paths;
  info.made = std::time(nullptr);
  info.catalogue = catalogue_time(files);

  std::string error;
  if (!request.split_dir.empty())
    return write_split_site(request.split_dir, areas, info, &error) ? kExitOk : call.failure(error);
  // The text is built in memory first, so an output file is replaced only after rendering has
  // finished.
  std::ostringstream text;
  if (request.format == PublishFormat::kHtml) write_catalog_page(areas, info, text);
  else write_file_list(areas, info, text);
  if (request.output.empty()) {
    call.out << text.str();
    return kExitOk;
  }
  if (!replace_file(request.output, text.str(), &error)) return call.failure(error);
  return kExitOk;
}

}  // namespace orda_tool
