/*
 * Writes the catalogue as a plain text list with CR LF line ends, either of all files or of the
 * new ones only. A first pass over the areas adds up the totals, because the header showing them
 * comes before any area. A second pass then writes each area's heading, summary and file lines,
 * fetching descriptions one area at a time.
 */
#include <algorithm>
#include <cstdio>

#include "catalogue/page.h"
#include "catalogue/cp437.h"

namespace catalogue {

namespace {

const char kEnd[] = "\r\n";
// Where a file line's description begins: after the name (12), the size
// (1 + 10), the date (2 + 8) and two blanks.
const size_t kDescriptionColumn = 35;

std::string utc_text(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

std::string files_and_bytes(size_t files, uint64_t bytes) {
  return std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes");
}

// Names shorter than 12 are padded, so the size and date line up below each other. Marks come
// after the date and push the description's first line to the right, while its further lines stay
// at the fixed column.
void write_file_line(const CatalogEntry& e, const std::string& description, std::ostream& out) {
  char line[96];
  std::snprintf(line, sizeof line, " %10lu  %02u-%02u-%02u", static_cast<unsigned long>(e.size), e.month % 100,
                e.day % 100, e.year % 100);
  std::string name = e.name;
  if (name.size() < 12) name.append(12 - name.size(), ' ');
  std::string marks;
  if (e.cdrom) marks = "CD-ROM";
  if (e.listing) marks += marks.empty() ? "offline" : ", offline";
  out << name << line << (marks.empty() ? "" : "  ") << marks;
  // The description's first line on the file's, the others below it.
  size_t end = description.find('\n');
  // A description may begin with a line feed when only continuation lines gave it text; then
  // nothing, not even the two blanks, is added to the file's line.
  if (end != 0 && !description.empty()) out << "  " << description.substr(0, end);
  while (end != std::string::npos) {
    const size_t at = end + 1;
    end = description.find('\n', at);
    // On the last line end is npos, and substr stops at the end of the text. For "first\nsecond"
    // the loop runs once and writes "second" after 35 blanks.
    out << kEnd << std::string(kDescriptionColumn, ' ') << description.substr(at, end - at);
  }
  out << kEnd;
}

}  // namespace

void write_file_list(const std::vector<PageArea>& areas, const PageInfo& info, std::ostream& out) {
  // Each area's files in the order shown: all by name, or the new ones
  // newest first.
  const bool only_new = info.new_days >= 0;
  // Returns positions in a.files and not the entries, because descriptions are looked up by the
  // same positions after sorting. The sort is stable, so files of equal date keep the order they
  // have in the area.
  auto shown_of = [&](const PageArea& a) {
    std::vector<size_t> shown;
    for (size_t i = 0; i < a.files.size(); ++i)
      if (!only_new || is_new(a.files[i], info)) shown.push_back(i);
    if (only_new)
      std::stable_sort(shown.begin(), shown.end(),
                       [&](size_t x, size_t y) { return date_key(a.files[x]) > date_key(a.files[y]); });
    return shown;
  };
  size_t files = 0, listed_areas = 0;
  uint64_t bytes = 0;
  for (const PageArea& a : areas) {
    size_t n = 0;
    for (const CatalogEntry& e : a.files) {
      if (only_new && !is_new(e, info)) continue;
      ++n;
      bytes += e.size;
    }
    files += n;
    // Adds 1 or 0: the full list counts empty areas too, the list of new files only those with
    // something to show.
    listed_areas += !only_new || n > 0;
  }
  // The title is text as typed and is turned into code page bytes here, to match the names and
  // descriptions, which are written as stored.
  if (!info.title.empty()) out << cp437_bytes(info.title) << kEnd;
  out << (only_new ? "New files: " : "All files: ") << files_and_bytes(files, bytes) << " in " << listed_areas
      << (listed_areas == 1 ? " area" : " areas") << kEnd << "Catalogue of " << utc_text(info.catalogue)
      << ", list made " << utc_text(info.made) << kEnd;
  if (only_new)
    out << "Files dated within " << info.new_days << (info.new_days == 1 ? " day" : " days")
        << " of the catalogue, newest first" << kEnd;
  for (size_t i = 0; i < areas.size(); ++i) {
    const PageArea& a = areas[i];
    const std::vector<size_t> shown = shown_of(a);
    // Comes before the descriptions are asked for, so an area without new files costs no lookup.
    if (only_new && shown.empty()) continue;
    const std::vector<std::string> descriptions = info.describe ? info.describe(a) : std::vector<std::string>();
    // The heading: the title's bytes as KVDIR.BBS holds them, and the
    // directory unless paths are hidden.
    std::string heading = area_title(a.title);
    // The number is the area's place among all areas, so it stays the same when areas without new
    // files are left out.
    if (heading.empty()) heading = info.hide_paths ? "Area " + std::to_string(i + 1) : a.directory;
    else if (!info.hide_paths) heading += " (" + a.directory + ")";
    uint64_t area_bytes = 0;
    for (size_t f : shown) area_bytes += a.files[f].size;
    std::string summary = files_and_bytes(shown.size(), area_bytes);
    // The rule is as long as the longer line: a heading of 13 characters above "2 files, 500
    // bytes" gets 18 signs.
    out << kEnd << heading << kEnd << summary << kEnd
        << std::string(std::max(heading.size(), summary.size()), '=') << kEnd;
    static const std::string kNone;
    // The check on the size covers a missing describe callback, which leaves the vector empty, and
    // one that returns fewer entries than the area has files.
    for (size_t f : shown) write_file_line(a.files[f], f < descriptions.size() ? descriptions[f] : kNone, out);
  }
}

}  // namespace catalogue
