/*
 * Writes the catalogue's areas as a plain text list with CR LF line ends. A first pass adds up
 * files and bytes for the opening line; a second writes each area's heading, summary and
 * underline, then one line for each file.
 */
#include <algorithm>
#include <cstdio>

#include "tools/catalog_page.h"

namespace orda_tool {

namespace {

const char kEnd[] = "\r\n";

// gmtime_r makes the text independent of the machine's time zone.
std::string utc_text(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

// Each noun follows its own number: "1 file, 512 bytes", "2 files, 1 byte", "0 files, 0 bytes".
std::string files_and_bytes(size_t files, uint64_t bytes) {
  return std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

void write_file_list(const std::vector<PageArea>& areas, const PageInfo& info, std::ostream& out) {
  size_t files = 0;
  uint64_t bytes = 0;
  for (const PageArea& a : areas) {
    files += a.files.size();
    bytes += a.total_size();
  }
  out << "All files: " << files_and_bytes(files, bytes) << " in " << areas.size()
      << (areas.size() == 1 ? " area" : " areas") << kEnd << "Catalogue of " << utc_text(info.catalogue)
      << ", list made " << utc_text(info.made) << kEnd;
  for (size_t i = 0; i < areas.size(); ++i) {
    const PageArea& a = areas[i];
    // The heading: the title's bytes as KVDIR.BBS holds them, and the
    // directory unless paths are hidden.
    std::string heading = area_title(a.title);
    // With paths hidden, an untitled area is named by its place in the list, counted from 1, so
    // its directory does not show. With paths shown, the directory serves as the heading.
    if (heading.empty()) heading = info.hide_paths ? "Area " + std::to_string(i + 1) : a.directory;
    else if (!info.hide_paths) heading += " (" + a.directory + ")";
    std::string summary = files_and_bytes(a.files.size(), a.total_size());
    // The underline is as long as the longer of the two lines above it.
    out << kEnd << heading << kEnd << summary << kEnd
        << std::string(std::max(heading.size(), summary.size()), '=') << kEnd;
    for (const CatalogEntry& e : a.files) {
      char line[96];
      // The remainders keep each date part to two digits, so the column stays 8 wide: 1993 gives
      // 93 and 2005 gives 05.
      std::snprintf(line, sizeof line, " %10lu  %02u-%02u-%02u", static_cast<unsigned long>(e.size), e.month % 100,
                    e.day % 100, e.year % 100);
      std::string name = e.name;
      // Names of up to 12 characters, the length of a full 8.3 name, line up; a longer one is kept
      // whole and shifts its row.
      if (name.size() < 12) name.append(12 - name.size(), ' ');
      std::string marks;
      if (e.cdrom) marks = "CD-ROM";
      // Both marks together read "CD-ROM, offline".
      if (e.listing) marks += marks.empty() ? "offline" : ", offline";
      out << name << line << (marks.empty() ? "" : "  ") << marks << kEnd;
    }
  }
}

}  // namespace orda_tool
