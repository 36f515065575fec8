// Directory search through the disk transfer area. A search is a snapshot
// of the matching names taken at find-first; the DTA's reserved bytes name
// the snapshot and the next entry, so a caller that saves and restores the
// record can interleave searches. Snapshots live in a small table; the one
// used longest ago gives way to a new search.
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/host.h"

namespace dos {
namespace detail {
namespace {

// Characters DOS allows in names besides letters and digits (and the NUL
// that ends a text).
constexpr bool name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) return true;
  for (const char* p = "!#$%&'()-@^_`{}~";; ++p) {
    if (static_cast<unsigned char>(*p) == c) return true;
    if (*p == '\0') return false;
  }
}

// name_char of every byte: every entry of every searched directory is
// checked a character at a time.
constexpr std::array<bool, 256> kNameChars = [] {
  std::array<bool, 256> chars{};
  for (int c = 0; c < 256; ++c) chars[size_t(c)] = name_char(static_cast<unsigned char>(c));
  return chars;
}();

// s with its letters upper-cased (ascii_upper).
std::string upper_cased(const std::string& s) {
  std::string up = s;
  for (char& c : up) c = ascii_upper(c);
  return up;
}

// A name a search may report: as the host spells it and as reported (its
// upper-case form). Such a name has at most 12 characters (8.3).
struct Entry {
  char host[13];
  char dos[13];
};

struct Search {
  uint32_t id = 0;  // 0: slot free
  uint64_t used = 0;
  std::unique_ptr<host::Dir> dir;  // open while the search runs
  uint8_t attr = 0;
  std::vector<Entry> entries;
};

constexpr size_t kSearches = 16;
Search g_searches[kSearches];
uint32_t g_next_id = 1;
uint64_t g_tick = 0;

FindRecord g_default_dta;
FindRecord* g_dta = &g_default_dta;

// The reserved bytes: a mark, the search's id and the next entry's index.
constexpr uint8_t kMark = 0xD5;

bool fill_part(const std::string& s, size_t from, size_t to, char* out, size_t width, bool wild) {
  size_t n = 0;
  for (size_t i = from; i < to; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (wild && c == '*') {
      while (n < width) out[n++] = '?';
      return true;
    }
    if (!(kNameChars[c] || (wild && c == '?'))) return false;
    if (n == width) {
      // A pattern's part longer than its field is cut, as DOS cuts it.
      if (wild) continue;
      return false;
    }
    out[n++] = static_cast<char>(c);
  }
  return true;
}

Search* find_search(uint32_t id) {
  for (Search& s : g_searches)
    if (s.id != 0 && s.id == id) return &s;
  return nullptr;
}

Search* new_search() {
  Search* pick = &g_searches[0];
  for (Search& s : g_searches) {
    if (s.id == 0) {
      pick = &s;
      break;
    }
    if (s.used < pick->used) pick = &s;
  }
  *pick = Search();
  pick->id = g_next_id++;
  if (g_next_id == 0) g_next_id = 1;
  return pick;
}

// Whether an entry in state st is reported to a search for attr: normal
// files always, directories when asked for, nothing else (FIFOs, devices).
bool wanted(const host::Stat& st, uint8_t attr) {
  return st.is_dir ? (attr & kAttrDirectory) != 0 : st.is_reg;
}

// The record of an entry found in state st; the reserved bytes stay zero.
void fill_record(FindRecord* r, const Entry& e, const host::Stat& st) {
  std::memset(r, 0, sizeof *r);
  r->attrib = st.is_dir ? kAttrDirectory : (st.writable ? 0 : kAttrReadOnly);
  pack_time(st.mtime, &r->date, &r->time);
  // DOS sizes are 32 bits wide: a larger file reads as the largest size.
  r->size = st.is_dir ? 0 : static_cast<uint32_t>(std::min<int64_t>(st.size, UINT32_MAX));
  std::memcpy(r->name, e.dos, sizeof e.dos);
}

// Whether the 13-byte field a sorts before b: bytes 0 to 7, then 5 to 12,
// each as one big-endian word (bytes 5 to 7 are equal by then).
bool field_before(const char* a, const char* b) {
  auto word = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
  };
  const uint64_t a0 = word(a), b0 = word(b);
  if (a0 != b0) return a0 < b0;
  return word(a + 5) < word(b + 5);
}
bool field_equal(const char* a, const char* b) { return std::memcmp(a, b, 13) == 0; }

// Both names zero-filled to their ends, so that comparing all 13 bytes
// orders them as their texts.
Entry entry_of(const std::string& host, const std::string& dos) {
  Entry e{};
  std::memcpy(e.host, host.c_str(), host.size() + 1);
  std::memcpy(e.dos, dos.c_str(), dos.size() + 1);
  return e;
}

// The names of a listing that match the pattern, in the order a search
// reports them: "." and ".." first (when dots), then by DOS name.
std::vector<Entry> matching(const std::vector<std::string>& names, const char pat[11], bool dots) {
  std::vector<Entry> entries;
  if (dots) {
    for (const char* d : {".", ".."}) {
      char fcb[11];
      to_fcb(d, fcb, false);
      if (fcb_match(pat, fcb)) entries.push_back(entry_of(d, d));
    }
  }
  const size_t first = entries.size();
  entries.reserve(first + names.size());
  for (const std::string& n : names) {
    Entry e{};
    char fcb[11];
    if (shown_name(n.data(), n.size(), e.dos, fcb) && fcb_match(pat, fcb)) {
      std::memcpy(e.host, n.c_str(), n.size() + 1);
      entries.push_back(e);
    }
  }
  std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
            [](const Entry& a, const Entry& b) {
              if (!field_equal(a.dos, b.dos)) return field_before(a.dos, b.dos);
              return field_before(a.host, b.host);
            });
  return entries;
}

// Writes the next entry of the search from index `next` into the DTA.
int next_entry(Search* s, uint32_t next) {
  s->used = ++g_tick;
  while (next < s->entries.size()) {
    const Entry& e = s->entries[next++];
    host::Stat st;
    if (s->dir->stat(e.host, &st) != 0) continue;  // gone since the search began
    if (!wanted(st, s->attr)) continue;
    FindRecord* r = g_dta;
    fill_record(r, e, st);
    r->reserved[0] = kMark;
    le::put32(r->reserved + 1, s->id);
    le::put32(r->reserved + 5, next);
    return 0;
  }
  *s = Search();  // finished: the slot is free again
  return kErrNoMoreFiles;
}

// Resolves a search's pattern: the host directory, the pattern's 11
// characters and whether "." and ".." are in the directory. 0 or the DOS
// error.
uint16_t plan(const char* pattern, uint8_t attr, Resolved* r, char pat[11], bool* dots) {
  if (uint16_t e = resolve_path(pattern, Use::Pattern, r)) return e;
  if (!to_fcb(r->name, pat, true)) return kErrPathNotFound;
  // Asking for the volume label alone: the host has none.
  if (attr == kAttrVolume) return kErrNoMoreFiles;
  *dots = !is_drive_root(r->host);
  return 0;
}

}  // namespace

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

namespace {

// to_fcb of a name already in upper case.
bool upper_to_fcb(const std::string& up, char fcb[11], bool wild) {
  std::memset(fcb, ' ', 11);
  if (up == "." || up == "..") {
    std::memcpy(fcb, up.data(), up.size());
    return true;
  }
  size_t dot = up.find('.');
  size_t base_end = dot == std::string::npos ? up.size() : dot;
  if (base_end == 0) return false;
  if (dot != std::string::npos && up.find('.', dot + 1) != std::string::npos) return false;
  if (!fill_part(up, 0, base_end, fcb, 8, wild)) return false;
  return dot == std::string::npos || fill_part(up, dot + 1, up.size(), fcb + 8, 3, wild);
}

}  // namespace

bool to_fcb(const std::string& name, char fcb[11], bool wild) {
  return upper_to_fcb(upper_cased(name), fcb, wild);
}

// In one pass, without building strings: every entry of every searched
// directory comes through here.
bool shown_name(const char* host, size_t len, char dos[13], char fcb[11]) {
  if (len == 0 || len > 12) return false;
  std::memset(fcb, ' ', 11);
  char* part = fcb;
  size_t width = 8;
  size_t n = 0;
  for (size_t i = 0; i < len; ++i) {
    const char c = ascii_upper(host[i]);
    dos[i] = c;
    if (c == '.') {
      // No name before the dot, or a second dot.
      if (i == 0 || part != fcb) return false;
      part = fcb + 8;
      width = 3;
      n = 0;
      continue;
    }
    if (!kNameChars[static_cast<unsigned char>(c)] || n == width) return false;
    part[n++] = c;
  }
  dos[len] = '\0';
  // "NAME." is no name a search shows.
  return host[len - 1] != '.';
}

bool fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; i++)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

namespace {

// A local day every second of which is local time at one offset from UTC:
// its first and last second and its DOS date. Each thread keeps its own.
struct LocalDay {
  int64_t first = 1;
  int64_t last = 0;
  uint16_t date = 0;
};
thread_local LocalDay t_day;

bool at_clock(int64_t when, const struct tm& day, int hour, int min, int sec) {
  const time_t t = static_cast<time_t>(when);
  struct tm tm;
  return localtime_r(&t, &tm) != nullptr && tm.tm_year == day.tm_year && tm.tm_yday == day.tm_yday &&
         tm.tm_hour == hour && tm.tm_min == min && tm.tm_sec == sec;
}

// Keeps tm's day for pack_time when it starts at midnight and ends at
// 23:59:59 exactly 86,399 seconds later (no change of offset or leap
// second within it).
void remember_day(int64_t mtime, const struct tm& tm, uint16_t date) {
  const int64_t first = mtime - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  if (!at_clock(first, tm, 0, 0, 0) || !at_clock(first + 86399, tm, 23, 59, 59)) return;
  t_day = LocalDay{first, first + 86399, date};
}

}  // namespace

// localtime_r costs more than all else a directory entry needs, and the
// files of a directory fall on few days: within a day already converted,
// the time of day is plain arithmetic.
void pack_time(int64_t mtime, uint16_t* date, uint16_t* time) {
  if (mtime >= t_day.first && mtime <= t_day.last) {
    const int64_t s = mtime - t_day.first;
    *date = t_day.date;
    *time = static_cast<uint16_t>(((s / 3600) << 11) | ((s / 60 % 60) << 5) | (s % 60 / 2));
    return;
  }
  time_t t = static_cast<time_t>(mtime);
  struct tm tm;
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    *date = (1 << 5) | 1;  // 1 January 1980, midnight
    *time = 0;
    return;
  }
  if (tm.tm_year > 207) {
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (std::min(tm.tm_sec, 59) / 2));
  remember_day(mtime, tm, *date);
}

void reset_searches() {
  for (Search& s : g_searches) s = Search();
  g_dta = &g_default_dta;
  std::memset(&g_default_dta, 0, sizeof g_default_dta);
}

}  // namespace detail

void set_dta(FindRecord* dta) { detail::g_dta = dta ? dta : &detail::g_default_dta; }
FindRecord* get_dta() { return detail::g_dta; }

int find_first(const char* pattern, uint8_t attr) {
  using namespace detail;
  Resolved r;
  char pat[11];
  bool dots = false;
  if (uint16_t e = plan(pattern, attr, &r, pat, &dots)) return detail::fail(e);
  std::vector<std::string> names;
  host::Stat st;
  std::unique_ptr<host::Dir> dir;
  if (int e = host::current().open_dir(r.host, &names, &st, &dir))
    return detail::fail(static_cast<uint16_t>(-e));
  Search* s = new_search();
  s->dir = std::move(dir);
  s->attr = attr;
  s->entries = matching(names, pat, dots);
  // A name the directory spells in another case is then found from this
  // listing rather than from a new one.
  remember_listing(r.host, st, std::move(names));
  int e = next_entry(s, 0);
  return e ? detail::fail(static_cast<uint16_t>(e)) : 0;
}

void plan_snapshot(const char* pattern, uint8_t attr, SearchSnapshot* s) {
  using namespace detail;
  *s = SearchSnapshot();
  Resolved r;
  s->attr = attr;
  s->error = plan(pattern, attr, &r, s->pattern, &s->dots);
  if (s->error == kErrNone || s->error == kErrNoMoreFiles) {
    s->dir = r.host;
    s->resolved = true;
    s->dev = static_cast<uint64_t>(r.st.dev);
    s->ino = static_cast<uint64_t>(r.st.ino);
  }
}

void take_snapshot(host::Host& host, SearchSnapshot* s) {
  using namespace detail;
  if (s->error != kErrNone) return;
  std::vector<std::string> names;
  host::Stat st;
  std::unique_ptr<host::Dir> dir;
  if (int e = host.open_dir(s->dir, &names, &st, &dir)) {
    s->error = static_cast<uint16_t>(-e);
    return;
  }
  s->listed = true;
  s->dev = static_cast<uint64_t>(st.dev);
  s->ino = static_cast<uint64_t>(st.ino);
  s->mtime_ns = st.mtime_ns;
  s->ctime_ns = st.ctime_ns;
  const std::vector<Entry> entries = matching(names, s->pattern, s->dots);
  s->names = std::move(names);
  s->found.reserve(entries.size());
  for (const Entry& e : entries) {
    host::Stat es;
    if (dir->stat(e.host, &es) != 0 || !wanted(es, s->attr)) continue;
    s->found.emplace_back();
    fill_record(&s->found.back(), e, es);
  }
  if (s->found.empty()) s->error = kErrNoMoreFiles;
}

int find_in_snapshot(const SearchSnapshot& s, size_t i, FindRecord* r) {
  if (i == 0 && s.listed) {
    host::Stat st;
    st.is_dir = true;
    st.dev = static_cast<dev_t>(s.dev);
    st.ino = static_cast<ino_t>(s.ino);
    st.mtime_ns = s.mtime_ns;
    st.ctime_ns = s.ctime_ns;
    detail::remember_listing(s.dir, st, s.names);
  }
  if (i == 0 && s.error != kErrNone) return detail::fail(s.error);
  if (i >= s.found.size()) return detail::fail(kErrNoMoreFiles);
  *r = s.found[i];
  return 0;
}

int find_next() {
  using namespace detail;
  FindRecord* r = g_dta;
  Search* s = r->reserved[0] == kMark ? find_search(le::get32(r->reserved + 1)) : nullptr;
  if (!s) return detail::fail(kErrNoMoreFiles);
  int e = next_entry(s, le::get32(r->reserved + 5));
  return e ? detail::fail(static_cast<uint16_t>(e)) : 0;
}

bool search_shows(const char* name) {
  char dos_name[13];
  char fcb[11];
  return detail::shown_name(name, std::strlen(name), dos_name, fcb);
}

}  // namespace dos
