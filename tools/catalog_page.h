// The catalogue as web pages: one self-contained page (inline style and
// script, nothing fetched), or an index page and one page per area. The
// pages list every file in order without scripting; the inline script adds
// the search box and the sort buttons.
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "tools/catalog.h"

namespace orda_tool {

// One area (a directory of the catalogue). Texts are the stored bytes
// (CP437); the pages show them as Unicode through the exports' table.
struct PageArea {
  std::string directory;  // as the records hold it
  std::string title;      // the description KVDIR.BBS gives it; "" for none
  std::vector<CatalogEntry> files;  // in the order shown
  uint64_t total_size() const;
};

struct PageInfo {
  bool hide_paths = false;  // titles only, never a host directory
  std::time_t made = 0;       // when the page was made
  std::time_t catalogue = 0;  // when the catalogue was written (its files' modification time)
  bool row_ids = false;       // rows carry their file's name as id, for links to them
};

// Escaping for each place text lands in a page: element text, a quoted
// attribute value, and a string inside the inline script's data (which must
// not end the script element or break out of the string).
std::string html_text(const std::string& text);
std::string html_attribute(const std::string& text);
std::string script_string(const std::string& text);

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

}  // namespace orda_tool

namespace orda_tool {

// The plain-text list of all files that boards offer for download, for DOS
// terminals: the stored bytes as they are, CR LF line ends. Per area a
// heading, then a line per file: the name in 12 columns, the size in 10,
// the date as MM-DD-YY, and the marks (CD-ROM, offline).
void write_file_list(const std::vector<PageArea>& areas, const PageInfo& info, std::ostream& out);

}  // namespace orda_tool
