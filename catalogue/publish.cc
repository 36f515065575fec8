#include "catalogue/publish.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <sstream>
#include <string_view>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "tallydex/catalogue.h"
#include "storecheck/store_image.h"
#include "catalogue/descriptions.h"
#include "catalogue/split_site.h"
#include "catalogue/page.h"
#include "catalogue/cp437.h"
#include "catalogue/kvdir.h"
#include "catalogue/output_file.h"

using namespace storecheck;

namespace catalogue {

namespace {

// When the catalogue was written: the latest modification time of its data
// files.
std::time_t catalogue_time(const CatalogueFiles& files) {
  std::time_t latest = 0;
  char host[4096];
  for (const std::string& ctl : files.ctl) {
    struct stat st {};
    if (dos::resolve(ctl.c_str(), host, sizeof host) == 0 && ::stat(host, &st) == 0) latest = std::max(latest, st.st_mtime);
  }
  return latest;
}

// A NUL-terminated field of a record as a view, cut at its width.
std::string_view record_field(const uint8_t* rec, int from, int to) {
  const char* p = reinterpret_cast<const char*>(rec + from);
  return std::string_view(p, strnlen(p, static_cast<size_t>(to - from)));
}

// The areas the records fall into, in KVDIR.BBS order (those it does not
// name after them, by directory), each area's files by name. The records
// are sorted by their bytes and each decoded once, in its place in its
// area: no entry is copied or moved.
std::vector<PageArea> group_areas(const std::vector<CatalogRecord>& records, const std::vector<KvdirArea>& kvdir) {
  using namespace tallydex;
  struct Key {
    std::string_view directory, name;
    const CatalogRecord* record;
  };
  std::vector<Key> order;
  order.reserve(records.size());
  for (const CatalogRecord& r : records)
    order.push_back({record_field(r.bytes, REC_DIR_PATH, REC_FILE_SIZE), record_field(r.bytes, REC_FILE_NAME, REC_DIR_PATH), &r});
  std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
    int by_dir = a.directory.compare(b.directory);
    return by_dir != 0 ? by_dir < 0 : a.name < b.name;
  });
  std::vector<PageArea> by_path;
  for (size_t i = 0; i < order.size();) {
    size_t end = i + 1;
    while (end < order.size() && order[end].directory == order[i].directory) ++end;
    PageArea& area = by_path.emplace_back();
    area.directory = std::string(order[i].directory);
    area.files.resize(end - i);
    for (size_t f = 0; i < end; ++i, ++f) decode_catalog_record(order[i].record->database, order[i].record->bytes, &area.files[f]);
  }
  // KVDIR.BBS's areas first, in its order, with its titles.
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < by_path.size(); ++i) index.emplace(ascii_upper(by_path[i].directory), i);
  std::vector<PageArea> areas;
  areas.reserve(by_path.size());
  std::vector<bool> taken(by_path.size(), false);
  for (const KvdirArea& k : kvdir) {
    auto it = index.find(k.directory);
    if (it == index.end() || taken[it->second]) continue;
    taken[it->second] = true;
    by_path[it->second].title = k.title;
    areas.push_back(std::move(by_path[it->second]));
  }
  for (size_t i = 0; i < by_path.size(); ++i)
    if (!taken[i]) areas.push_back(std::move(by_path[i]));
  return areas;
}

// A stream that appends to a string, reserved ahead by the caller, so that
// a page of many megabytes is neither copied as it grows nor at the end.
class StringSink : public std::streambuf {
 public:
  explicit StringSink(std::string& text) : text_(text) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize n) override {
    text_.append(bytes, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) text_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }

 private:
  std::string& text_;
};

// What a page or list of the areas takes, about: a row's markup and search
// record run to some 200 bytes beside the record's own 112.
size_t expected_size(const std::vector<PageArea>& areas) {
  size_t files = 0;
  for (const PageArea& a : areas) files += a.files.size();
  return 64 * 1024 + files * 320;
}

void write_publication(PublishFormat format, const std::vector<PageArea>& areas, const PageInfo& info,
                       std::ostream& out) {
  if (format == PublishFormat::kHtml) write_catalog_page(areas, info, out);
  else write_file_list(areas, info, out);
}

bool read_kvdir_file(const std::string& path, std::vector<KvdirArea>* areas, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!read_host_file(path, &bytes, error)) return false;
  *areas = read_kvdir(std::string(bytes.begin(), bytes.end()));
  return true;
}

}  // namespace

bool parse_link(const std::string& text, DownloadLink* out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  std::string dir = ascii_upper(cp437_bytes(text.substr(0, eq)));
  for (char& c : dir)
    if (c == '/') c = '\\';
  if (dir.back() != '\\') dir += '\\';
  out->directory = dir;
  out->url = text.substr(eq + 1);
  if (out->url.back() != '/') out->url += '/';
  return true;
}

bool parse_publish_format(const std::string& text, PublishFormat* out) {
  if (text == "html") *out = PublishFormat::kHtml;
  else if (text == "list") *out = PublishFormat::kList;
  else return false;
  return true;
}

bool describe_entries(const std::string& kvdir, std::vector<CatalogEntry>& entries, int* unreadable,
                      std::string* error) {
  std::vector<KvdirArea> areas;
  if (!read_kvdir_file(kvdir, &areas, error)) return false;
  AreaDescriptions descriptions(std::move(areas), dos_listing_opener());
  // Directory by directory, each directory's descriptions held once.
  std::vector<CatalogEntry*> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) order[i] = &entries[i];
  std::stable_sort(order.begin(), order.end(),
                   [](const CatalogEntry* a, const CatalogEntry* b) { return a->directory < b->directory; });
  for (size_t i = 0; i < order.size();) {
    std::unordered_map<std::string, std::string> found = descriptions.take(order[i]->directory);
    const std::string& dir = order[i]->directory;
    for (; i < order.size() && order[i]->directory == dir; ++i) {
      auto it = found.find(ascii_upper(order[i]->name));
      if (it != found.end()) order[i]->description = std::move(it->second);
    }
  }
  *unreadable = descriptions.unreadable();
  return true;
}

bool publish_catalog(const PublishRequest& request, const CatalogueFiles& files, const std::vector<CatalogRecord>& records,
                     std::ostream& out, PublishOutcome* outcome) {
  std::vector<KvdirArea> kvdir;
  if (!request.kvdir.empty() && !read_kvdir_file(request.kvdir, &kvdir, &outcome->error)) {
    outcome->path = request.kvdir;
    return false;
  }
  const std::vector<PageArea> areas = group_areas(records, kvdir);
  PageInfo info;
  info.hide_paths = request.hide_paths;
  info.made = std::time(nullptr);
  info.catalogue = catalogue_time(files);
  info.title = request.title;
  info.new_days = request.new_days;
  info.links = request.links;
  std::unique_ptr<AreaDescriptions> descriptions;
  if (!request.kvdir.empty()) {
    descriptions = std::make_unique<AreaDescriptions>(kvdir, dos_listing_opener());
    info.describe = [&descriptions](const PageArea& area) {
      std::unordered_map<std::string, std::string> found = descriptions->take(area.directory);
      std::vector<std::string> out(area.files.size());
      for (size_t i = 0; i < area.files.size(); ++i) {
        auto it = found.find(ascii_upper(area.files[i].name));
        if (it != found.end()) out[i] = std::move(it->second);
      }
      return out;
    };
  }

  bool ok = true;
  if (!request.split_dir.empty()) {
    ok = write_split_site(request.split_dir, areas, info, &outcome->error);
    if (!ok) outcome->path = request.split_dir;
  } else if (!request.output.empty()) {
    // Streamed to the file as it is made, so that a board's page is never
    // held whole in memory.
    ReplacementFile file(request.output);
    ok = file.open(&outcome->error);
    if (ok) {
      std::ostream stream(&file);
      write_publication(request.format, areas, info, stream);
      ok = file.commit(&outcome->error);
    }
    if (!ok) outcome->path = request.output;
  } else {
    std::string text;
    text.reserve(expected_size(areas));
    StringSink sink(text);
    std::ostream stream(&sink);
    write_publication(request.format, areas, info, stream);
    out << text;
  }
  if (descriptions) outcome->unreadable_listings = descriptions->unreadable();
  return ok;
}

}  // namespace catalogue
