// The catalogue as web pages: one self-contained page (inline style and
// script, nothing fetched), or an index page and one page per area. The
// pages list every file in order without scripting; the inline script adds
// the search box and the sort buttons.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/records.h"

namespace catalogue {

// One area (a directory of the catalogue). Texts are the stored bytes
// (CP437); the pages show them as Unicode through the exports' table.
struct PageArea {
  std::string directory;  // as the records hold it
  std::string title;      // the description KVDIR.BBS gives it; "" for none
  std::vector<CatalogEntry> files;  // in the order shown
  uint64_t total_size() const;
};

// Files under `directory` (CP437, upper case, ending in a backslash) are
// downloaded from `url` (ending in '/') and the rest of their path.
struct DownloadLink {
  std::string directory;
  std::string url;
};

// The descriptions of one area's files (CP437), in the order of its files,
// "" where there is none; asked for as the area is written, so that one
// area's are held at a time. Empty for none at all.
using AreaDescriber = std::function<std::vector<std::string>(const PageArea&)>;

struct PageInfo {
  bool hide_paths = false;  // titles only, never a host directory
  std::time_t made = 0;       // when the page was made
  std::time_t catalogue = 0;  // when the catalogue was written (its files' modification time)
  std::string title;          // heading and window title (UTF-8); "" for "File catalogue"
  int new_days = -1;          // files dated within this many days of the catalogue are new; -1: none
  std::vector<DownloadLink> links;
  AreaDescriber describe;
  bool row_ids = false;       // rows carry their file's name as id, for links to them
};

// Escaping for each place text lands in a page: element text, a quoted
// attribute value, and a string inside the inline script's data (which must
// not end the script element or break out of the string).
std::string html_text(const std::string& text);
std::string html_attribute(const std::string& text);
std::string script_string(const std::string& text);

// info.title, or "File catalogue".
std::string page_title(const PageInfo& info);

// The key a date sorts by: YYYYMMDD, the year as iso_date reads it.
uint32_t date_key(const CatalogEntry& e);

// A date as the page shows it: YYYY-MM-DD. A listing's two-digit year
// counts from 1980 as DOS dates do: 80..99 are 1980..1999, 0..79 are
// 2000..2079.
std::string iso_date(const CatalogEntry& e);
// Whether a file is new: dated within info.new_days days before the
// catalogue's date, or later.
bool is_new(const CatalogEntry& e, const PageInfo& info);

// The address a file downloads from: the URL of the longest DOSDIR that
// holds it and the rest of its path, `\` as `/`, each segment
// percent-encoded from the UTF-8 of its CP437 text (space, #, ?, % and all
// but printable ASCII); "" when no DOSDIR holds it.
std::string download_url(const CatalogEntry& e, const std::vector<DownloadLink>& links);

// A row's record in the page's search data, appended to `out`: the JSON
// array [name, size, date key, new], name as script_string writes it, the
// date key YYYYMMDD (two-digit years as iso_date reads them), new 1 or 0.
void append_search_record(const CatalogEntry& e, const PageInfo& info, std::string& out);

// A size in the largest unit it reaches: "512 bytes", "1.2 KB", "3.4 MB"
// (units of 1024).
std::string human_size(uint64_t size);

// A title's bytes with underscores as blanks: hosts write them since a
// blank ends KVDIR.BBS's path field.
std::string area_title(const std::string& title);
// The heading an area is shown under (UTF-8): its title, else (paths shown)
// its directory, else "Area N" (N counting from 1).
std::string area_heading(const PageArea& area, size_t number, const PageInfo& info);

// The whole catalogue on one page.
void write_catalog_page(const std::vector<PageArea>& areas, const PageInfo& info, std::ostream& out);

// --split: the index page links to the area pages, `pages[i]` the file of
// areas[i]; `search` is the markup of the search over every area.
void write_index_page(const std::vector<PageArea>& areas, const std::vector<std::string>& pages,
                      const std::string& search, const PageInfo& info, std::ostream& out);
void write_area_page(const std::vector<PageArea>& areas, size_t index, const PageInfo& info, std::ostream& out);

}  // namespace catalogue

namespace catalogue {

// The plain-text list of all files that boards offer for download, for DOS
// terminals: the stored bytes as they are, CR LF line ends. Per area a
// heading, then a line per file: the name in 12 columns, the size in 10,
// the date as MM-DD-YY, and the marks (CD-ROM, offline), then the
// description's first line and its further lines indented below. With
// info.new_days, only the new files, newest first.
void write_file_list(const std::vector<PageArea>& areas, const PageInfo& info, std::ostream& out);

}  // namespace catalogue
