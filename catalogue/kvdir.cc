#include "catalogue/kvdir.h"

#include <algorithm>

#include "platform/ascii.h"

namespace catalogue {

namespace {

constexpr size_t kPathMax = 60;

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A comma separates a part only when it is not the part's first character.
size_t separating_comma(const std::string& text) {
  size_t comma = text.find(',');
  return comma == 0 ? std::string::npos : comma;
}

// A directory line's area; false when TALLYDEX ignores the line.
bool directory_line(const std::string& line, KvdirArea* out) {
  size_t i = 0;
  bool access = false;
  for (; i < line.size() && line[i] != ' '; ++i) access = access || is_alnum(line[i]);
  if (i == line.size() || !access) return false;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i == line.size()) return false;
  std::string field = line.substr(i, line.find(' ', i) - i);
  if (field[0] == '\x14') field.erase(0, 1);

  std::string path = field, title, listing;
  size_t comma = separating_comma(field);
  if (comma != std::string::npos) {
    path = field.substr(0, comma);
    std::string rest = field.substr(comma + 1);
    title = rest;
    size_t second = separating_comma(rest);
    if (second != std::string::npos) {
      title = rest.substr(0, second);
      listing = ascii_upper(rest.substr(second + 1));
    }
  }
  path = ascii_upper(path);
  if (!path.empty() && path.back() != '\\') path += '\\';
  if (path.size() > kPathMax) return false;

  // The listing; a line whose listing is too long is ignored too.
  size_t mark = listing.empty() ? std::string::npos : listing.find(',', 1);
  if (mark != std::string::npos) listing.erase(mark);
  else if (listing.compare(0, 3, ",CD") == 0) listing.clear();
  if (listing.empty()) listing = path + "FILES.BBS";
  if (listing.size() > kPathMax) return false;

  out->directory = path;
  out->title = title;
  out->listing = listing;
  return true;
}

}  // namespace

void for_each_text_line(std::string_view text, const std::function<void(std::string_view)>& line) {
  // TALLYDEX reads at most this much of a line at once; the rest of a
  // longer line is read as a line of its own.
  constexpr size_t kLinePiece = 507;
  size_t at = 0;
  while (at < text.size()) {
    size_t take = std::min(kLinePiece, text.size() - at);
    size_t nl = text.find('\n', at);
    if (nl != std::string_view::npos && nl < at + take) take = nl - at + 1;
    std::string_view piece = text.substr(at, take);
    at += take;
    if (piece[0] == '\x1A') return;
    line(piece.substr(0, std::min(piece.size(), piece.find_first_of(std::string_view("\n\r\0", 3)))));
  }
}

std::vector<KvdirArea> read_kvdir(const std::string& text) {
  std::vector<KvdirArea> areas;
  for_each_text_line(text, [&](std::string_view view) {
    // Group lines change only the levels; comments begin with a blank.
    if (view.empty() || view[0] == '.' || view[0] == ' ' || view[0] == '\t') return;
    KvdirArea area;
    if (!directory_line(std::string(view), &area)) return;
    bool known = false;
    for (const KvdirArea& a : areas) known = known || a.directory == area.directory;
    if (!known) areas.push_back(area);
  });
  return areas;
}

}  // namespace catalogue
