/*
 * Turns listings into descriptions keyed by directory and name. A request for a directory reads
 * the areas' listings in order up to that directory's own; each listing is parsed line by line,
 * includes recursively, and every finished file goes through a callback into a pending map. The
 * request then moves its directory's part out of that map and marks the directory as taken, so
 * files found for it later are dropped.
 */
#include "catalogue/descriptions.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "tallydex/listing_syntax.h"

namespace catalogue {

namespace {

// Counts the closing backslash that read_one adds.
constexpr size_t kDirPathMax = 60;
constexpr size_t kOfflineMark = 41;

std::string_view trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// One listing at one include depth. `directory` is the area's current
// directory, which a path line changes for the rest of the area.
void read_one(const ListingOpener& open, const std::string& listing, bool include, std::string* directory,
              const std::function<void(ListedFile&&)>& found, int* unreadable, int depth) {
  std::string text;
  if (!open(listing, include, &text)) {
    ++*unreadable;
    return;
  }
  ListedFile file;
  bool open_file = false;  // a file line above that continuation lines add to
  // A file is handed on only when the next line that is neither empty nor a continuation arrives,
  // or the text ends, because continuation lines may still extend it. Running this before an
  // include is read keeps the files in listing order.
  auto finish = [&] {
    if (open_file) found(std::move(file));
    open_file = false;
  };
  for_each_text_line(text, [&](std::string_view line) {
    if (line.empty()) return;
    const char first = line[0];
    if (first == ' ' || first == '\t') {
      if (!open_file) return;
      std::string_view more = trimmed(line);
      // Blank continuation lines are dropped while the description is empty. A bare name followed
      // by "  only more" gives "\nonly more", so the empty first line is kept.
      if (!file.description.empty() || !more.empty()) file.description.append("\n").append(more);
      return;
    }
    finish();
    if (first == ';') {
      std::string copy(line);
      if (!tallydex::is_path_line(copy.c_str())) return;
      std::string path = ascii_upper(copy.size() > tallydex::kPathLinePrefix ? copy.substr(tallydex::kPathLinePrefix) : "");
      if (!path.empty() && path.back() != '\\') path += '\\';
      // A longer path leaves the current directory as it was, while an empty one sets it to "".
      // Includes share this pointer, so their path lines also hold for the lines after the
      // include.
      if (path.size() <= kDirPathMax) *directory = path;
    } else if (first == 0x06) {
      // The area's own listing has depth 0. An include beyond the limit is skipped without
      // counting as unreadable, which also ends a listing that includes itself.
      if (depth < tallydex::kIncludeDepthMax)
        read_one(open, ascii_upper(std::string(line.substr(1))), true, directory, found, unreadable, depth + 1);
    } else {
      char cut[tallydex::kFileLineMax + 1];
      const size_t n = std::min(line.size(), static_cast<size_t>(tallydex::kFileLineMax));
      std::copy_n(line.data(), n, cut);
      cut[n] = '\0';
      if (!tallydex::PROCESS_FN(cut)) return;
      std::string_view rest(line.data(), n);
      // PROCESS_FN leaves only the name in cut, so its length is where the description starts in
      // rest, which still views the uncut line.
      size_t from = std::char_traits<char>::length(cut);
      if (n > kOfflineMark && rest[kOfflineMark] == '*') from = kOfflineMark + 1;
      file.directory = *directory;
      file.name = ascii_upper(std::string(cut));
      file.description = std::string(trimmed(rest.substr(from)));
      open_file = true;
    }
  });
  finish();
}

}  // namespace

ListingOpener dos_listing_opener() {
  return [](const std::string& dos_path, bool include, std::string* text) {
    if (include && !dos::on_mapped_drive(dos_path.c_str())) return false;
    int handle = dos::open(dos_path.c_str(), dos::kOpenRead | dos::kDenyNone);
    if (handle < 0) return false;
    uint32_t size = 0;
    // The size only saves reallocations; if it can't be had, the read loop works the same.
    if (dos::size32(handle, &size) == 0) text->reserve(size);
    char block[32768];
    int32_t got;
    while ((got = dos::read(handle, block, sizeof block)) > 0) text->append(block, static_cast<size_t>(got));
    dos::close(handle);
    // A negative result is a read error: the opener then reports failure, and read_one ignores the
    // text gathered so far.
    return got == 0;
  };
}

void read_listing(const ListingOpener& open, const std::string& listing, const std::string& directory,
                  const std::function<void(ListedFile&&)>& found, int* unreadable) {
  // A copy, so path lines in one area don't carry over to the next.
  std::string current = directory;
  read_one(open, listing, false, &current, found, unreadable, 0);
}

AreaDescriptions::AreaDescriptions(std::vector<KvdirArea> areas, ListingOpener open)
    : areas_(std::move(areas)), open_(std::move(open)) {}

void AreaDescriptions::read_next() {
  const KvdirArea& area = areas_[next_++];
  read_listing(open_, area.listing, area.directory, [this](ListedFile&& f) {
    // emplace keeps an entry that is already there, which is why the first line listing a name
    // wins.
    if (taken_.count(f.directory) == 0) pending_[f.directory].emplace(std::move(f.name), std::move(f.description));
  }, &unreadable_);
}

std::unordered_map<std::string, std::string> AreaDescriptions::take(const std::string& directory) {
  const std::string key = ascii_upper(directory);
  // Every listing up to the directory's own; all of them for a directory
  // that only path lines name.
  size_t until = areas_.size();
  for (size_t i = 0; i < areas_.size(); ++i) {
    if (areas_[i].directory == key) {
      until = i + 1;
      break;
    }
  }
  while (next_ < until) read_next();
  // Must follow the reading above: read_next drops files of taken directories, so marking the key
  // earlier would lose this directory's own files.
  taken_.insert(key);
  auto it = pending_.find(key);
  if (it == pending_.end()) return {};
  std::unordered_map<std::string, std::string> out = std::move(it->second);
  pending_.erase(it);
  return out;
}

}  // namespace catalogue
