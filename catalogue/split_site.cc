/*
 * Builds the split site in memory and publishes it file by file. Page names are settled first,
 * because both the collision check and the shard token depend on them; then come the area pages,
 * the shards, the index page and the removal of stale files. An area's position in the vector ties
 * everything together: it selects the page name and is the number the shards store for each file
 * name. Names are derived from content by FNV-1a hashes, so the same input gives the same file
 * names. Each step that can fail returns false with a message and stops the ones after it.
 */
#include "catalogue/split_site.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/ascii.h"
#include "catalogue/cp437.h"
#include "catalogue/output_file.h"

namespace catalogue {

// A const at namespace scope has internal linkage unless declared extern, and these must stay
// outside the unnamed namespace to link to their definitions.
extern const char kNameMatchScript[];
extern const char kSplitSearchScript[];

namespace {

const char kShardMarker[] = "#orda catalog names\n";
// Every page the tool writes carries it; a file without it is not ours.
const char kGenerator[] = "<meta name=\"generator\" content=\"orda catalog\">";
// Changing this limit renames the pages of areas with long directories.
const size_t kMaxSlug = 48;

// Passing an earlier result as `hash` continues it, so several strings can be hashed as one
// sequence.
uint64_t fnv1a(const std::string& bytes, uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Keeps the leading digits of the zero-padded 16-digit form, so `digits` must not exceed 16.
std::string hex_digits(uint64_t value, int digits) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
  return std::string(buf, static_cast<size_t>(digits));
}

bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters and digits in lower case, every run of other bytes one '-', none
// at either end.
std::string slug(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (is_alnum(c)) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Whether the directory is "L:\" and parts of upper-case letters and
// digits, each ending in '\': the only ones its slug maps back to.
bool slug_maps_back(const std::string& dir) {
  // "D:\" alone passes: the loop below then has nothing to check.
  if (dir.size() < 3 || dir[0] < 'A' || dir[0] > 'Z' || dir[1] != ':' || dir[2] != '\\') return false;
  for (size_t i = 3; i < dir.size(); ++i) {
    char c = dir[i];
    bool part = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // A backslash right after another would be an empty part, which the slug would silently drop.
    if (!part && !(c == '\\' && dir[i - 1] != '\\')) return false;
  }
  return dir.back() == '\\';
}

// The cut can leave a '-' at the end, which is trimmed again: "d-a-b-" and so on to "w-" is 48
// characters and becomes 47. The hash covers the directory's own bytes, not the slug, so
// directories with equal slugs still get different names. An empty stem gives "area-" and the hash
// without the "_".
std::string page_name(const std::string& stem, bool hashed, const std::string& directory) {
  std::string base = stem.substr(0, kMaxSlug);
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (hashed) base += (base.empty() ? "" : "_") + hex_digits(fnv1a(directory), 10);
  return "area-" + base + ".html";
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Names this tool gives area pages and shards (and the numbered area pages
// it gave before pages were named after their areas).
bool is_page_name(const std::string& name) {
  // "area-" and ".html" take 10 characters, so a name needs at least one more between them.
  if (name.size() <= 10 || name.compare(0, 5, "area-") != 0 || !ends_with(name, ".html")) return false;
  for (size_t i = 5; i < name.size() - 5; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_shard_name(const std::string& name) {
  if (name.compare(0, 6, "names-") != 0 || !ends_with(name, ".txt")) return false;
  // The prefix and the ending cannot overlap, so the name has at least 10 characters here and the
  // subtraction does not wrap.
  std::string middle = name.substr(6, name.size() - 10);
  size_t dash = middle.find('-');
  // The first character that is not a lower-case hex digit must be the dash itself, with only
  // decimal digits after it: "0a-0001" passes, "0a-b1" does not.
  return dash != std::string::npos && dash > 0 && dash + 1 < middle.size() &&
         middle.find_first_not_of("0123456789abcdef") == dash &&
         middle.find_first_not_of("0123456789", dash + 1) == std::string::npos;
}

// Whether the file's first bytes hold `mark`: written by this tool.
bool begins_with_mark(const std::string& path, const std::string& mark, size_t within) {
  // O_NOFOLLOW makes a symbolic link fail to open, so a link is treated as not ours and stays.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string head(within, '\0');
  ssize_t n = ::read(fd, &head[0], head.size());
  ::close(fd);
  if (n <= 0) return false;
  head.resize(static_cast<size_t>(n));
  return head.find(mark) != std::string::npos;
}

// The area pages and shards of an earlier run that this one did not write.
// Only files with this tool's names and marks go: another file of the same
// name, put there by hand, stays.
bool remove_stale_files(const std::string& dir, const std::set<std::string>& written, std::string* error) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    *error = "cannot read " + dir + ": " + std::strerror(errno);
    return false;
  }
  // Paths are collected first and unlinked after the directory is closed, so that the listing is
  // not changed while it is being read.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (written.count(name) != 0) continue;
    std::string path = dir + "/" + name;
    if ((is_page_name(name) && begins_with_mark(path, kGenerator, 1024)) ||
        (is_shard_name(name) && begins_with_mark(path, kShardMarker, sizeof kShardMarker - 1)))
      stale.push_back(path);
  }
  ::closedir(d);
  for (const std::string& path : stale) {
    // A file that has already disappeared counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      *error = "cannot remove " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string area_page_file(const PageArea& area, bool hide_paths) {
  // The hash is always added here, because two areas may share a title; it is made from the
  // directory, which itself does not appear.
  if (hide_paths) return page_name(slug(area_title(area.title)), true, area.directory);
  std::string stem = slug(area.directory);
  return page_name(stem, !slug_maps_back(area.directory) || stem.size() > kMaxSlug, area.directory);
}

std::vector<NameShard> name_index_shards(const std::vector<PageArea>& areas, const std::vector<std::string>& pages,
                                         size_t per_shard) {
  struct Name {
    std::string key, text;
    size_t area;
  };
  std::vector<Name> names;
  size_t total = 0;
  for (const PageArea& a : areas) total += a.files.size();
  names.reserve(total);
  for (size_t i = 0; i < areas.size(); ++i) {
    for (const CatalogEntry& e : areas[i].files) {
      std::string text = cp437_text(e.name);
      // UTF-8 bytes sort as the script's strings compare (by code point).
      names.push_back({ascii_upper(text), std::move(text), i});
    }
  }
  // Area and then text break ties, so the order, and with it the shards and their token, does not
  // depend on how std::sort places equal keys.
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.area != b.area ? a.area < b.area : a.text < b.text;
  });
  std::vector<NameShard> shards;
  // A size of 0 would keep the loop below from advancing.
  per_shard = std::max<size_t>(per_shard, 1);
  for (size_t at = 0; at < names.size(); at += per_shard) {
    NameShard s;
    s.first = names[at].key;
    const size_t end = std::min(names.size(), at + per_shard);
    s.text = kShardMarker;
    for (size_t i = at; i < end; ++i) s.text += names[i].text + '\n';
    s.text += '\n';
    // Areas follow in the same order as the names above, so the n-th number belongs to the n-th
    // name. Six names at two a shard give three shards, each with a line such as "0 1".
    for (size_t i = at; i < end; ++i) s.text += std::to_string(names[i].area) + (i + 1 < end ? ' ' : '\n');
    shards.push_back(std::move(s));
  }
  // The token covers the names and the areas they point to.
  uint64_t token = 14695981039346656037ull;
  for (const NameShard& s : shards) token = fnv1a(s.text, token);
  // The line end keeps page boundaries in the hash, so "a","bc" and "ab","c" differ.
  for (const std::string& page : pages) token = fnv1a(page + '\n', token);
  for (size_t i = 0; i < shards.size(); ++i) {
    // File names come last because the token needs every shard's text. Numbers start at 1 and are
    // padded to four digits: 1 gives "0001", while 12345 stays as it is.
    std::string number = std::to_string(i + 1);
    shards[i].file = "names-" + hex_digits(token, 12) + "-" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') +
                     number + ".txt";
  }
  return shards;
}

// The JSON block holds the total number of files and a [file, first key] pair per shard, in key
// order, so the shard that may hold a key can be found without fetching the others. No shards
// gives an empty array.
std::string split_search_markup(const std::vector<NameShard>& shards, size_t files) {
  std::ostringstream out;
  out << "<form id=\"search\" role=\"search\" hidden>\n"
         "<label for=\"q\">Search every area</label>"
         "<input id=\"q\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
         "aria-describedby=\"search-help\">\n"
         "<p id=\"search-help\">A pattern with * or ? matches as DIR does in DOS (PK* as PK*.*, *.ZIP); "
         "anything else finds the names that contain it.</p>\n"
         "<p id=\"count\" role=\"status\" aria-live=\"polite\"></p>\n"
         "</form>\n<ol id=\"results\" hidden></ol>\n"
         "<script type=\"application/json\" id=\"name-index\">{\"files\": "
      << files << ", \"shards\": [";
  for (size_t i = 0; i < shards.size(); ++i)
    out << (i == 0 ? "" : ",") << "\n[" << script_string(shards[i].file) << ',' << script_string(shards[i].first) << ']';
  out << "]}</script>\n<script>\n" << kNameMatchScript << kSplitSearchScript << "</script>\n";
  return out.str();
}

bool write_split_site(const std::string& dir, const std::vector<PageArea>& areas, const PageInfo& info,
                      std::string* error, size_t per_shard) {
  // An existing directory is fine, but mkdir makes only the last part of the path, so its parent
  // must exist.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  std::set<std::string> written;
  std::vector<std::string> pages;
  // All page names are checked before anything is written, so a collision leaves the directory's
  // files untouched.
  for (const PageArea& a : areas) {
    pages.push_back(area_page_file(a, info.hide_paths));
    if (!written.insert(pages.back()).second) {
      // `find` stops at the earlier of the two equal names, and pages and areas share their
      // positions, so this is the other area's index.
      size_t other = std::find(pages.begin(), pages.end(), pages.back()) - pages.begin();
      *error = "two areas would share the page " + pages.back() + ": " + areas[other].directory + " and " +
               a.directory;
      return false;
    }
  }
  PageInfo linked = info;
  // Row ids are set on a copy that only the area pages use; the index page is written with the
  // caller's settings.
  linked.row_ids = true;
  // Area pages and shards first and the index last, so that the index never
  // links to a file not yet written; stale files go once it is in place.
  for (size_t i = 0; i < areas.size(); ++i) {
    std::ostringstream page;
    write_area_page(areas, i, linked, page);
    if (!replace_file(dir + "/" + pages[i], page.str(), error)) return false;
  }
  size_t files = 0;
  for (const PageArea& a : areas) files += a.files.size();
  std::vector<NameShard> shards = name_index_shards(areas, pages, per_shard);
  for (const NameShard& s : shards) {
    if (!replace_file(dir + "/" + s.file, s.text, error)) return false;
    // Recording the shard here keeps the cleanup from deleting it.
    written.insert(s.file);
  }
  std::ostringstream index;
  write_index_page(areas, pages, split_search_markup(shards, files), info, index);
  written.insert("index.html");
  // Cleanup runs only if the index was replaced, so an old index does not lose its shards. If
  // cleanup itself fails, the result is false although the new site is already in place.
  return replace_file(dir + "/index.html", index.str(), error) && remove_stale_files(dir, written, error);
}

}  // namespace catalogue
