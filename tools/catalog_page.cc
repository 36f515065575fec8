/*
 * Builds the HTML of the catalogue pages and writes it piece by piece to a stream. The page
 * writers at the end put together the helpers above them as each page needs: head, counts line,
 * search form, one table section per area, and a JSON block repeating the rows for the inline
 * script. Names, directories and titles are first converted from CP437 and then escaped for the
 * spot they land in. An area's number is its position in the vector plus one; section ids, links
 * and fallback headings all depend on that.
 */
#include "tools/catalog_page.h"

#include <cstdio>

#include "tools/cp437.h"

namespace orda_tool {

// Both texts go into the page unescaped, so neither may contain the closing tag of its own
// element.
extern const char kCatalogPageStyle[];
extern const char kCatalogPageScript[];

namespace {

// A comma goes before a digit when the digits from it to the end number a multiple of three,
// except at the very start: 202574 has three left at i = 3 and becomes 202,574.
std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Only exactly 1 takes the singular, so zero reads "0 files".
std::string count_of(size_t n, const char* one, const char* many) {
  return with_commas(n) + ' ' + (n == 1 ? one : many);
}

// The formatted text must fit in 63 characters plus the terminator, since strftime leaves the
// buffer undefined when it does not.
std::string utc_text(std::time_t t, const char* format) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

std::string time_element(std::time_t t) {
  return "<time datetime=\"" + utc_text(t, "%Y-%m-%dT%H:%M:%SZ") + "\">" + utc_text(t, "%Y-%m-%d %H:%M UTC") +
         "</time>";
}

// The date as the record holds it: ISO when the year is a full one, else
// month, day and year as the listing gave them.
std::string date_text(const CatalogEntry& e) {
  if (!e.date.empty()) return e.date;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", e.month, e.day, e.year);
  return buf;
}

// A number that sorts by date; a listing's two-digit year counts from 1980
// as DOS dates do.
uint32_t date_key(const CatalogEntry& e) {
  // 93 becomes 1993, 5 becomes 2005 and 1993 stays as it is, so July 15 of year 93 gives 19930715.
  // Month and day take two decimal places each, which makes numeric order the same as date order.
  uint32_t year = e.year;
  if (year < 80) year += 2000;
  else if (year < 100) year += 1900;
  return year * 10000 + e.month * 100 + e.day;
}

std::string marks_text(const CatalogEntry& e) {
  std::string out;
  if (e.cdrom) out = "CD-ROM";
  if (e.listing) out += out.empty() ? "offline" : ", offline";
  return out;
}

size_t file_count(const std::vector<PageArea>& areas) {
  size_t n = 0;
  for (const PageArea& a : areas) n += a.files.size();
  return n;
}

uint64_t total_size(const std::vector<PageArea>& areas) {
  uint64_t n = 0;
  for (const PageArea& a : areas) n += a.total_size();
  return n;
}

std::string area_summary(const PageArea& a) {
  return count_of(a.files.size(), "file", "files") + ", " + human_size(a.total_size());
}

// Takes the title unescaped and leaves the body element open; the page writers close it at their
// end.
void write_head(const std::string& title, std::ostream& out) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"orda catalog\">\n"
      << "<title>" << html_text(title) << "</title>\n<style>\n"
      << kCatalogPageStyle << "</style>\n</head>\n<body>\n";
}

void write_about(size_t files, size_t areas, uint64_t bytes, const PageInfo& info, std::ostream& out) {
  out << "<p class=\"about\">" << count_of(files, "file", "files") << " in " << count_of(areas, "area", "areas")
      << ", " << human_size(bytes) << ". Catalogue of "
      << time_element(info.catalogue) << "; page made " << time_element(info.made) << ".</p>\n";
}

// A link to each area: to its section (href "#area-N") or its page.
void write_area_list(const std::vector<PageArea>& areas, const PageInfo& info,
                     const std::vector<std::string>* pages, std::ostream& out) {
  out << "<nav aria-labelledby=\"areas-h\">\n<h2 id=\"areas-h\">Areas</h2>\n<ul>\n";
  for (size_t i = 0; i < areas.size(); ++i) {
    // Without page names the link goes to the id that write_area_section builds from the same
    // number. With them, `pages` must hold a name for every area, as the index is not checked.
    std::string href = pages ? (*pages)[i] : "#area-" + std::to_string(i + 1);
    out << "<li><a href=\"" << html_attribute(href) << '"';
    // The tooltip would reveal the directory, so it is dropped when paths are hidden.
    if (!info.hide_paths) out << " title=\"" << html_attribute(cp437_text(areas[i].directory)) << '"';
    out << '>' << html_text(area_heading(areas[i], i + 1, info)) << "</a> (" << area_summary(areas[i])
        << ")</li>\n";
  }
  out << "</ul>\n</nav>\n";
}

void write_search_form(std::ostream& out) {
  // The form starts out hidden, so a reader without scripting is not offered a search box that
  // does nothing.
  out << "<form id=\"search\" role=\"search\" hidden>\n"
         "<label for=\"q\">Search file names</label>"
         "<input id=\"q\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
         "aria-describedby=\"search-help\">\n"
         "<p id=\"search-help\">A pattern with * or ? matches as in DOS (PK*.ZIP; without a dot, only names "
         "without an extension); anything else finds the names that contain it.</p>\n"
         "<p id=\"count\" role=\"status\" aria-live=\"polite\"></p>\n"
         "</form>\n";
}

void write_area_section(const PageArea& a, size_t number, const PageInfo& info, std::ostream& out) {
  std::string id = "area-" + std::to_string(number);
  std::string heading = area_heading(a, number, info);
  out << "<section id=\"" << id << "\" aria-labelledby=\"" << id << "-h\">\n<h2 id=\"" << id << "-h\">"
      << html_text(heading) << "</h2>\n";
  // An untitled area already has its directory as the heading, so this line is added only under a
  // title.
  if (!info.hide_paths && !a.title.empty()) out << "<p class=\"dir\">" << html_text(cp437_text(a.directory)) << "</p>\n";
  // The Name column is marked as sorted from the start, so the files must arrive ordered by name,
  // as group_areas leaves them.
  out << "<table class=\"files\">\n<caption>" << html_text(heading) << ": " << area_summary(a)
      << "</caption>\n"
         "<thead><tr><th scope=\"col\" data-sort=\"name\" aria-sort=\"ascending\">Name</th>"
         "<th scope=\"col\" class=\"num\" data-sort=\"size\">Size</th>"
         "<th scope=\"col\" data-sort=\"date\">Date</th><th scope=\"col\">Levels</th>"
         "<th scope=\"col\">Marks</th></tr></thead>\n<tbody>\n";
  for (const CatalogEntry& e : a.files) {
    out << "<tr";
    if (info.row_ids) out << " id=\"" << html_attribute(cp437_text(e.name)) << '"';
    out << "><td class=\"name\">" << html_text(cp437_text(e.name)) << "</td><td class=\"num\">" << with_commas(e.size);
    // Below 1024 human_size would only repeat the byte count.
    if (e.size >= 1024) out << " <span class=\"unit\">(" << human_size(e.size) << ")</span>";
    out << "</td><td>" << html_text(date_text(e))
        << "</td><td>" << html_text(e.levels_text) << "</td><td>" << marks_text(e) << "</td></tr>\n";
  }
  out << "</tbody>\n</table>\n</section>\n";
}

// The rows' search data, table by table in page order: [name, size, date key].
void write_script(const std::vector<const PageArea*>& shown, std::ostream& out) {
  // Areas and rows must come in the same order as the tables on the page, because the data carries
  // no id to match them by. A row looks like ["PKZ204G.EXE",202574,19930715], with size and date
  // as bare numbers.
  out << "<script type=\"application/json\" id=\"catalog-data\">{\"areas\": [";
  for (size_t i = 0; i < shown.size(); ++i) {
    out << (i == 0 ? "\n[" : ",\n[");
    for (size_t j = 0; j < shown[i]->files.size(); ++j) {
      const CatalogEntry& e = shown[i]->files[j];
      out << (j == 0 ? "" : ",") << '[' << script_string(cp437_text(e.name)) << ',' << e.size << ',' << date_key(e) << ']';
    }
    out << ']';
  }
  // The data element comes before the script, so it is already parsed when the inline script runs.
  out << "]}</script>\n<script>\n" << kCatalogPageScript << "</script>\n";
}

const char kPageTitle[] = "File catalogue";

}  // namespace

uint64_t PageArea::total_size() const {
  uint64_t n = 0;
  for (const CatalogEntry& e : files) n += e.size;
  return n;
}

// Quotes pass unchanged, so the result suits element text but not an attribute value. Going byte
// by byte is fine for UTF-8, whose multi-byte sequences contain no ASCII bytes.
std::string html_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string html_attribute(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string script_string(const std::string& text) {
  // A JSON string whose markup characters are escapes too, so that neither
  // "</script>" nor "<!--" can appear inside the script element.
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass the
    // test for control characters below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      // U+2028 and U+2029 end a line in older script parsers.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Skips the two bytes after 0xE2; the loop's own step moves past the first.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string human_size(uint64_t size) {
  if (size < 1024) return with_commas(size) + (size == 1 ? " byte" : " bytes");
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(size) / 1024;
  size_t unit = 0;
  // Moving up at 1023.5 instead of 1024 keeps rounding from printing "1024 KB": 1048064 bytes are
  // 1023.5 KB and come out as "1.0 MB". TB is the last unit, so larger sizes stay in it.
  while (value >= 1023.5 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  // From 9.95 on, one decimal would round to 10.0, so whole numbers take over: 1536 bytes give
  // "1.5 KB" and 202574 give "198 KB".
  std::snprintf(buf, sizeof buf, value < 9.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return buf;
}

std::string area_title(const std::string& title) {
  std::string out = title;
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

std::string area_heading(const PageArea& area, size_t number, const PageInfo& info) {
  // The heading is returned unescaped; callers escape it for the place it goes to.
  if (!area.title.empty()) return cp437_text(area_title(area.title));
  if (!info.hide_paths) return cp437_text(area.directory);
  return "Area " + std::to_string(number);
}

void write_catalog_page(const std::vector<PageArea>& areas, const PageInfo& info, std::ostream& out) {
  write_head(kPageTitle, out);
  out << "<header>\n<h1>" << kPageTitle << "</h1>\n";
  write_about(file_count(areas), areas.size(), total_size(areas), info, out);
  out << "</header>\n";
  write_search_form(out);
  if (areas.size() > 1) write_area_list(areas, info, nullptr, out);
  out << "<main>\n";
  std::vector<const PageArea*> shown;
  for (size_t i = 0; i < areas.size(); ++i) {
    write_area_section(areas[i], i + 1, info, out);
    // The pointers refer into `areas`, which does not change while the page is written, and follow
    // the order of the sections.
    shown.push_back(&areas[i]);
  }
  if (areas.empty()) out << "<p>No files.</p>\n";
  out << "</main>\n";
  write_script(shown, out);
  out << "</body>\n</html>\n";
}

void write_index_page(const std::vector<PageArea>& areas, const std::vector<std::string>& pages,
                      const std::string& search, const PageInfo& info, std::ostream& out) {
  write_head(kPageTitle, out);
  out << "<header>\n<h1>" << kPageTitle << "</h1>\n";
  write_about(file_count(areas), areas.size(), total_size(areas), info, out);
  // `search` is written as it is, so it must be finished markup. The index page has no file
  // tables, hence no row data either.
  out << "</header>\n" << search << "<main>\n";
  if (areas.empty()) out << "<p>No files.</p>\n";
  else write_area_list(areas, info, &pages, out);
  out << "</main>\n</body>\n</html>\n";
}

void write_area_page(const std::vector<PageArea>& areas, size_t index, const PageInfo& info, std::ostream& out) {
  // `index` must be below areas.size(). The other areas matter here only for the count in the
  // header.
  const PageArea& a = areas[index];
  std::string heading = area_heading(a, index + 1, info);
  write_head(heading + " - " + kPageTitle, out);
  // The link back expects the index page to be stored as index.html beside this one.
  out << "<header>\n<p><a href=\"index.html\">" << kPageTitle << "</a>: "
      << count_of(areas.size(), "area", "areas") << "</p>\n<h1>" << html_text(heading) << "</h1>\n";
  write_about(a.files.size(), 1, a.total_size(), info, out);
  out << "</header>\n";
  write_search_form(out);
  out << "<main>\n";
  write_area_section(a, index + 1, info, out);
  out << "</main>\n";
  // Just this area's rows, to match the single table on the page.
  write_script({&a}, out);
  out << "</body>\n</html>\n";
}

}  // namespace orda_tool
