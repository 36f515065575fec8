/*
 * Writes the catalogue as HTML to a stream, either whole on one page or as an index and area
 * pages. The three page writers at the end emit head, header, search form and main part in that
 * order, and the sections are built and sent one area at a time. While a section's rows are made,
 * their search records collect in a second string, in the same order, and follow the tables as
 * JSON for the inline script. Names, titles and directories are converted from CP437 first and
 * escaped afterwards, at the point where they enter the markup.
 */
#include "catalogue/page.h"

#include <cstdio>
#include <string_view>

#include "platform/ascii.h"
#include "catalogue/cp437.h"

namespace catalogue {

// A const array at namespace scope is local to its file unless declared extern, so these
// declarations are needed to reach definitions elsewhere. The arrays are streamed as
// NUL-terminated text.
extern const char kCatalogPageStyle[];
extern const char kCatalogPageScript[];
extern const char kNameMatchScript[];

namespace {

// gmtime_r() makes the text independent of the host's time zone, which the "Z" and "UTC" in the
// callers' formats rely on.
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

// Accepts short and full years alike: 79 becomes 2079, 80 becomes 1980, and 1995 is returned as it
// is.
unsigned full_year(const CatalogEntry& e) {
  if (e.year < 80) return e.year + 2000;
  if (e.year < 100) return e.year + 1900;
  return e.year;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long day_number(long y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its year and needs no special case. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306
  // and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// A comma goes before a digit when the number of digits left, itself included, is a multiple of
// three: 1234567 has seven digits, so commas fall before the second and the fifth, giving
// 1,234,567.
void append_commas(std::string& out, uint64_t n) {
  char digits[24];
  int len = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
  for (int i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out += ',';
    out += digits[i];
  }
}

std::string with_commas(uint64_t n) {
  std::string out;
  append_commas(out, n);
  return out;
}

std::string count_of(size_t n, const char* one, const char* many) {
  return with_commas(n) + ' ' + (n == 1 ? one : many);
}

// Bytes above 0x7F pass through unchanged, so UTF-8 sequences stay whole. Quotes need escaping
// only in attribute values, which the callers put between double quotes.
void append_html(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\'': out += attribute ? "&#39;" : "'"; break;
      default: out += c;
    }
  }
}

// Joins fixed words only, so the caller may add the result to the markup unescaped. All three
// flags give "CD-ROM, offline, new".
std::string marks_text(const CatalogEntry& e, bool fresh) {
  std::string out;
  if (e.cdrom) out = "CD-ROM";
  if (e.listing) out += out.empty() ? "offline" : ", offline";
  if (fresh) out += out.empty() ? "new" : ", new";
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

size_t new_count(const std::vector<const PageArea*>& areas, const PageInfo& info) {
  size_t n = 0;
  // is_new() would refuse every file here anyway; returning early saves walking the whole
  // catalogue.
  if (info.new_days < 0) return 0;
  for (const PageArea* a : areas)
    for (const CatalogEntry& e : a->files) n += is_new(e, info);
  return n;
}

std::string area_summary(const PageArea& a) {
  return count_of(a.files.size(), "file", "files") + ", " + human_size(a.total_size());
}

// Takes the title as plain text and escapes it here; a caller that escaped it as well would show
// entities in the window title. The style sheet goes in as it is.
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

// A link to each area: to its section (href "#area-N") or its page. The
// single page's links carry the directory as their title; the split index
// leaves it to the area pages, which show it under their heading, since on
// thousands of areas it would be a sixth of the index.
void write_area_list(const std::vector<PageArea>& areas, const PageInfo& info,
                     const std::vector<std::string>* pages, std::ostream& out) {
  out << "<nav aria-labelledby=\"areas-h\">\n<h2 id=\"areas-h\">Areas</h2>\n<ul>\n";
  for (size_t i = 0; i < areas.size(); ++i) {
    // These anchors have to match the section ids append_area_section() writes, which also count
    // from 1. When `pages` is given it needs an entry for each area, in the same order.
    std::string href = pages ? (*pages)[i] : "#area-" + std::to_string(i + 1);
    out << "<li><a href=\"" << html_attribute(href) << '"';
    if (!info.hide_paths && !pages) out << " title=\"" << html_attribute(cp437_text(areas[i].directory)) << '"';
    out << '>' << html_text(area_heading(areas[i], i + 1, info)) << "</a> (" << area_summary(areas[i])
        << ")</li>\n";
  }
  out << "</ul>\n</nav>\n";
}

// The search bar (sticky, so kept to one or two lines) and its help below
// it; both stay hidden unless the script runs.
void write_search_form(bool descriptions, size_t fresh, const PageInfo& info, std::ostream& out) {
  out << "<form id=\"search\" role=\"search\" hidden>\n"
         "<label for=\"q\">Search file names</label> "
         "<input id=\"q\" type=\"search\" placeholder=\"PK*.ZIP or a word\" autocomplete=\"off\" spellcheck=\"false\" "
         "aria-describedby=\"search-help\">\n";
  if (descriptions)
    out << "<label class=\"switch\"><input type=\"checkbox\" id=\"in-desc\"> descriptions too</label>\n";
  // The switch appears even when no file is new, showing a count of 0; only a negative new_days
  // leaves it out.
  if (info.new_days >= 0)
    out << "<label class=\"switch\"><input type=\"checkbox\" id=\"new-only\"> only new files (" << with_commas(fresh)
        << ", newest first)</label>\n";
  out << "<p id=\"count\" role=\"status\" aria-live=\"polite\"></p>\n"
         "</form>\n"
         "<p id=\"search-help\" hidden>A pattern with * or ? matches names as DOS DIR does: PK*.ZIP, ????.TXT; "
         "without a dot it stands for any extension (PK* is PK*.*). Other text finds the names that contain it"
      << (descriptions ? ", and with &#8220;descriptions too&#8221; the descriptions that contain it" : "")
      << ".</p>\n";
}

// An area's section, appended to `out`, and its rows' search records to
// `data`.
void append_area_section(const PageArea& a, size_t number, const PageInfo& info, std::string& out, std::string& data) {
  // Called once per area, and the result is dropped when the section is done. Without a describer
  // the vector is empty and the description column is left out altogether.
  const std::vector<std::string> descriptions = info.describe ? info.describe(a) : std::vector<std::string>();
  const bool described = static_cast<bool>(info.describe);
  std::string id = "area-" + std::to_string(number);
  std::string heading = area_heading(a, number, info);
  out += "<section id=\"" + id + "\" aria-labelledby=\"" + id + "-h\">\n<h2 id=\"" + id + "-h\">";
  append_html(out, heading, false);
  out += "</h2>\n";
  // An area without a title already has its directory as heading, so the extra line would only
  // repeat it.
  if (!info.hide_paths && !a.title.empty()) {
    out += "<p class=\"dir\">";
    append_html(out, cp437_text(a.directory), false);
    out += "</p>\n";
  }
  out += "<table class=\"files\">\n<caption>";
  append_html(out, heading, false);
  out += ": " + area_summary(a) +
         "</caption>\n"
         "<thead><tr><th scope=\"col\" data-sort=\"name\" aria-sort=\"ascending\">Name</th>"
         "<th scope=\"col\" class=\"num\" data-sort=\"size\">Size</th>"
         "<th scope=\"col\" data-sort=\"date\">Date</th><th scope=\"col\">Levels</th>"
         "<th scope=\"col\">Marks</th>";
  if (described) out += "<th scope=\"col\">Description</th>";
  out += "</tr></thead>\n<tbody>\n";
  // Each area gets an array of its own, even an empty one, so that the arrays stay in step with
  // the tables.
  data += '[';
  for (size_t i = 0; i < a.files.size(); ++i) {
    const CatalogEntry& e = a.files[i];
    const bool fresh = is_new(e, info);
    const std::string name = cp437_text(e.name);
    out += fresh ? "<tr class=\"new\"" : "<tr";
    if (info.row_ids) {
      out += " id=\"";
      append_html(out, name, true);
      out += '"';
    }
    out += "><td class=\"name\">";
    // An empty URL means that no links are configured or none covers this file; the name is then
    // written as plain text.
    const std::string url = info.links.empty() ? std::string() : download_url(e, info.links);
    if (!url.empty()) {
      out += "<a href=\"";
      append_html(out, url, true);
      out += "\">";
    }
    append_html(out, name, false);
    if (!url.empty()) out += "</a>";
    out += "</td><td class=\"num\">";
    append_commas(out, e.size);
    // Below 1024 the rounded size would repeat the byte count. A file of 1536 bytes shows as
    // "1,536 (1.5 KB)".
    if (e.size >= 1024) out += " <span class=\"unit\">(" + human_size(e.size) + ")</span>";
    out += "</td><td class=\"date\">" + iso_date(e) + "</td><td class=\"levels\">";
    append_html(out, e.levels_text, false);
    out += "</td><td>" + marks_text(e, fresh) + "</td>";
    if (described) {
      out += "<td class=\"desc\">";
      // The describer may return fewer entries than there are files; the remaining cells stay
      // empty but are still written, so every row keeps its column count.
      if (i < descriptions.size()) append_html(out, cp437_lines(descriptions[i]), false);
      out += "</td>";
    }
    out += "</tr>\n";
    if (i > 0) data += ',';
    append_search_record(e, info, data);
  }
  data += ']';
  out += "</tbody>\n</table>\n</section>\n";
}

// The rows' search data, table by table in page order (`records`, made by
// append_area_section), and the script, after the name rule it shares with
// the split index's search.
void write_script(const std::string& records, std::ostream& out) {
  // The records are inserted unescaped, which works because script_string() has already turned <
  // and > in names into escapes. The data element comes first so that it is in the document by the
  // time the script runs.
  out << "<script type=\"application/json\" id=\"catalog-data\">{\"areas\": [" << records << "]}</script>\n<script>\n"
      << kNameMatchScript << kCatalogPageScript << "</script>\n";
}

// The sections of the areas, streamed to `out` one at a time.
void write_sections(const std::vector<const PageArea*>& areas, const std::vector<size_t>& numbers,
                    const PageInfo& info, std::ostream& out) {
  // `numbers` runs parallel to `areas` and holds each area's position in the whole catalogue, so
  // that the page of the fifth area still uses "area-5" and, lacking a title and paths, "Area 5".
  std::string records, section;
  size_t files = 0;
  for (const PageArea* a : areas) files += a->files.size();
  // An estimate that spares reallocations, not a limit; longer names simply make the string grow.
  // The same goes for the reserve of each section.
  records.reserve(files * 40 + 64);
  for (size_t i = 0; i < areas.size(); ++i) {
    section.clear();
    section.reserve(areas[i]->files.size() * 200 + 512);
    records += i == 0 ? "\n" : ",\n";
    append_area_section(*areas[i], numbers[i], info, section, records);
    out.write(section.data(), static_cast<std::streamsize>(section.size()));
  }
  if (areas.empty()) out << "<p>No files.</p>\n";
  // Closes the element the callers opened before calling. They add nothing after the script but
  // the ends of body and html.
  out << "</main>\n";
  write_script(records, out);
}

}  // namespace

uint64_t PageArea::total_size() const {
  uint64_t n = 0;
  for (const CatalogEntry& e : files) n += e.size;
  return n;
}

std::string html_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  append_html(out, text, false);
  return out;
}

std::string html_attribute(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  append_html(out, text, true);
  return out;
}

std::string script_string(const std::string& text) {
  // A JSON string whose markup characters are escapes too, so that neither
  // "</script>" nor "<!--" can appear inside the script element.
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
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
      // Steps over the two remaining bytes of the sequence, which would otherwise be copied after
      // the escape.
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
  // The bound is 1023.5 and not 1024 because rounding to whole numbers would print "1024 KB" from
  // there on. 1,048,064 bytes are exactly 1023.5 KB and so become "1.0 MB", while one byte less
  // gives "1023 KB". TB is the last unit, so larger values just keep growing in it.
  while (value >= 1023.5 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  // From 9.95 on, one decimal would round up to "10.0"; switching there keeps short values at two
  // digits, as in "9.9 KB" and "10 KB".
  std::snprintf(buf, sizeof buf, value < 9.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return buf;
}

std::string area_title(const std::string& title) {
  std::string out = title;
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

// The heading is returned unescaped, and every caller here escapes it for the place it lands in.
// With paths hidden, an untitled area falls back to its number, so the directory does not show.
std::string area_heading(const PageArea& area, size_t number, const PageInfo& info) {
  if (!area.title.empty()) return cp437_text(area_title(area.title));
  if (!info.hide_paths) return cp437_text(area.directory);
  return "Area " + std::to_string(number);
}

std::string page_title(const PageInfo& info) { return info.title.empty() ? "File catalogue" : info.title; }

// Numeric order is date order: 7 March of year 95 gives 1995 * 10000 + 3 * 100 + 7 = 19950307.
uint32_t date_key(const CatalogEntry& e) { return full_year(e) * 10000 + e.month * 100 + e.day; }

std::string iso_date(const CatalogEntry& e) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", full_year(e), e.month, e.day);
  return buf;
}

// Counts back from the catalogue's UTC date, not from the time the page is made, so the same
// catalogue yields the same new files on any day. With new_days 1 and a catalogue of 1 March 1996,
// files from 29 February on are new; with 0, only those of the same day or later.
bool is_new(const CatalogEntry& e, const PageInfo& info) {
  if (info.new_days < 0) return false;
  std::tm tm{};
  gmtime_r(&info.catalogue, &tm);
  const long today = day_number(tm.tm_year + 1900L, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
  return day_number(full_year(e), e.month, e.day) >= today - info.new_days;
}

std::string download_url(const CatalogEntry& e, const std::vector<DownloadLink>& links) {
  const DownloadLink* best = nullptr;
  const std::string dir = ascii_upper(e.directory);
  for (const DownloadLink& l : links)
    if (dir.compare(0, l.directory.size(), l.directory) == 0 && (!best || l.directory.size() > best->directory.size()))
      best = &l;
  if (best == nullptr) return "";
  std::string url = best->url;
  // Cut from the stored directory, not the upper-case copy, so the URL keeps the original case.
  // Directory and name are joined without a separator, so the directory must end in a backslash.
  const std::string rest = e.directory.substr(best->directory.size()) + e.name;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : cp437_text(rest)) {
    if (c == '\\') {
      url += '/';
    } else if (c <= 0x20 || c >= 0x7F || c == '#' || c == '?' || c == '%') {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    } else {
      url += static_cast<char>(c);
    }
  }
  return url;
}

// Gives, for example, ["A.ZIP",1234,19950307,0]. The separating commas between records are the
// caller's job.
void append_search_record(const CatalogEntry& e, const PageInfo& info, std::string& out) {
  out += '[';
  out += script_string(cp437_text(e.name));
  out += ',' + std::to_string(e.size) + ',' + std::to_string(date_key(e)) + (is_new(e, info) ? ",1]" : ",0]");
}

void write_catalog_page(const std::vector<PageArea>& areas, const PageInfo& info, std::ostream& out) {
  // The shared helpers take pointers and numbers so that they serve a single area as well as all
  // of them; the areas are not copied and must stay in place until the page is written.
  std::vector<const PageArea*> shown;
  std::vector<size_t> numbers;
  for (size_t i = 0; i < areas.size(); ++i) {
    shown.push_back(&areas[i]);
    numbers.push_back(i + 1);
  }
  write_head(page_title(info), out);
  out << "<header>\n<h1>" << html_text(page_title(info)) << "</h1>\n";
  write_about(file_count(areas), areas.size(), total_size(areas), info, out);
  out << "</header>\n";
  write_search_form(static_cast<bool>(info.describe), new_count(shown, info), info, out);
  // With a single area a list of links would lead only to the one section below it.
  if (areas.size() > 1) write_area_list(areas, info, nullptr, out);
  out << "<main>\n";
  write_sections(shown, numbers, info, out);
  out << "</body>\n</html>\n";
}

void write_index_page(const std::vector<PageArea>& areas, const std::vector<std::string>& pages,
                      const std::string& search, const PageInfo& info, std::ostream& out) {
  write_head(page_title(info), out);
  out << "<header>\n<h1>" << html_text(page_title(info)) << "</h1>\n";
  write_about(file_count(areas), areas.size(), total_size(areas), info, out);
  // `search` is ready-made markup and is not escaped here.
  out << "</header>\n" << search << "<main>\n";
  if (areas.empty()) out << "<p>No files.</p>\n";
  else write_area_list(areas, info, &pages, out);
  out << "</main>\n</body>\n</html>\n";
}

void write_area_page(const std::vector<PageArea>& areas, size_t index, const PageInfo& info, std::ostream& out) {
  // `index` counts from 0 and is not checked, so it must be below areas.size(). Adding 1 gives the
  // number the index page uses for the same area.
  const PageArea& a = areas[index];
  std::string heading = area_heading(a, index + 1, info);
  write_head(heading + " - " + page_title(info), out);
  // The link is relative, so the area pages have to lie in the same directory as the index page,
  // under that name.
  out << "<header>\n<p><a href=\"index.html\">" << html_text(page_title(info)) << "</a>: "
      << count_of(areas.size(), "area", "areas") << "</p>\n<h1>" << html_text(heading) << "</h1>\n";
  write_about(a.files.size(), 1, a.total_size(), info, out);
  out << "</header>\n";
  write_search_form(static_cast<bool>(info.describe), new_count({&a}, info), info, out);
  out << "<main>\n";
  write_sections({&a}, {index + 1}, info, out);
  out << "</body>\n</html>\n";
}

}  // namespace catalogue
