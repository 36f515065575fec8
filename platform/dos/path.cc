// DOS paths on the host: drives from DOSDRIVE_<L>, case-blind matching of
// each component, the current directory as DOS shows it.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace dos {
namespace detail {
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Characters DOS refuses in a file or directory name.
bool forbidden(unsigned char c) {
  return c < 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr;
}

std::string host_cwd() {
  std::vector<char> buf(PATH_MAX);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// The drive's root with symbolic links resolved, to compare with getcwd().
// Cached while the variable keeps its value.
std::string real_root(int drive) {
  static std::string env_seen[26];
  static std::string real[26];
  std::string root = drive_root(drive);
  if (root.empty()) return root;
  if (root != env_seen[drive] || real[drive].empty()) {
    env_seen[drive] = root;
    char* r = ::realpath(root.c_str(), nullptr);
    real[drive] = r ? r : root;
    std::free(r);
  }
  return real[drive];
}

// The part of `path` below `root` ("" when equal), or false when path does
// not lie under root.
bool below(const std::string& path, const std::string& root, std::string* rest) {
  if (root == "/") {
    *rest = path.size() > 1 ? path.substr(1) : std::string();
    return true;
  }
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) {
    rest->clear();
    return true;
  }
  if (path[root.size()] != '/') return false;
  *rest = path.substr(root.size() + 1);
  return true;
}

// The mapped drive whose root holds the host path, the longest root
// winning; -1 when none.
int drive_of(const std::string& path, std::string* root, std::string* rest) {
  int best = -1;
  for (int d = 0; d < 26; d++) {
    std::string r = real_root(d);
    std::string below_r;
    if (r.empty() || !below(path, r, &below_r)) continue;
    if (best < 0 || r.size() > root->size()) {
      best = d;
      *root = r;
      *rest = below_r;
    }
  }
  return best;
}

void split_host(const std::string& rel, std::vector<std::string>* out) {
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    if (j > i) out->push_back(rel.substr(i, j - i));
    i = j + 1;
  }
}

// The names of the directories searched last for a case-blind match, kept
// while the directory's times stay the same, so a tree in other case costs
// a stat a component rather than a directory read. File times are coarse
// (a few milliseconds locally, a second over NFS), so a directory changed
// less than kRacyNs before it was read may change again unseen: its
// listing is not kept.
constexpr int64_t kRacyNs = 2000000000;

struct Listing {
  std::string path;
  host::Stat st;
  std::vector<std::string> names;
  uint64_t used = 0;
};
constexpr size_t kListings = 8;
Listing g_listings[kListings];
uint64_t g_listing_tick = 0;

// The slot that holds dir's listing, else the one used longest ago.
Listing* listing_slot(const std::string& dir) {
  Listing* slot = &g_listings[0];
  for (Listing& l : g_listings) {
    if (l.used && l.path == dir) return &l;
    if (l.used < slot->used) slot = &l;
  }
  return slot;
}

// The slot holds dir's listing, read while the directory was as st shows
// it now.
bool fresh(const Listing* slot, const std::string& dir, const host::Stat& st) {
  return slot->used && slot->path == dir && slot->st.ino == st.ino && slot->st.dev == st.dev &&
         slot->st.mtime_ns == st.mtime_ns && slot->st.ctime_ns == st.ctime_ns;
}

// Keeps the slot's names as dir's listing, read when the directory was in
// state st, unless the directory changed too recently to trust its times.
void keep(Listing* slot, const std::string& dir, const host::Stat& st) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t now_ns = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  if (now_ns - std::max(st.mtime_ns, st.ctime_ns) < kRacyNs) return;
  slot->path = dir;
  slot->st = st;
  slot->used = ++g_listing_tick;
}

// The names in dir; nullptr when it cannot be listed, and then *denied
// tells whether the system refused it (a directory this user may not read).
const std::vector<std::string>* dir_names(const std::string& dir, bool* denied) {
  host::Host& h = host::current();
  host::Stat st;
  int r = h.stat(dir, &st);
  if (r == 0 && st.is_dir) {
    Listing* slot = listing_slot(dir);
    if (fresh(slot, dir, st)) {
      slot->used = ++g_listing_tick;
      return &slot->names;
    }
    slot->used = 0;
    r = h.list_dir(dir, &slot->names);
    if (r == 0) {
      keep(slot, dir, st);
      return &slot->names;
    }
  }
  *denied = r == -kErrAccessDenied;
  return nullptr;
}

}  // namespace

void remember_listing(const std::string& dir, const host::Stat& st, std::vector<std::string> names) {
  Listing* slot = listing_slot(dir);
  if (fresh(slot, dir, st)) return;
  slot->used = 0;
  slot->names = std::move(names);
  keep(slot, dir, st);
}

namespace {

struct Comp {
  std::string name;
  bool known;  // taken from the host as it is (the current directory)
};

std::string join(const std::string& floor, const std::vector<Comp>& comps, size_t n) {
  std::string p = floor;
  for (size_t i = 0; i < n; i++) p += "/" + comps[i].name;
  return p.empty() ? "/" : p;
}

// Equal but for the case of ASCII letters (the C locale's case, which the
// programs keep).
bool same_blind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// The search for the host names of a path's components, one directory at a
// time.
struct Walk {
  const std::vector<Comp>& comps;
  size_t n;
  bool last_dir;       // the last component must be a directory
  bool last_may_miss;  // the last component may be missing
  std::string path;
  host::Stat st;
  // The first place where all but a missing last component exist: the
  // answer when no spelling holds the whole path.
  std::string missing_at;
};

// Finds comps[i..n) below the host directory p. Each component is taken as
// given when it exists, else spelled as the directory spells it (differing
// only in case); when a directory so chosen does not hold the rest of the
// path, its other spellings are tried in turn (in byte order). 0 when the
// whole path exists, else the DOS error: access denied when the system
// refused a look on some spelling's way (a directory this user may not
// read), which is the reason a name was not found there.
uint16_t walk_from(Walk* w, const std::string& p, size_t i) {
  if (i == w->n) {
    w->path = p.empty() ? "/" : p;
    return 0;
  }
  const Comp& c = w->comps[i];
  const std::string given = p + "/" + c.name;
  if (c.known) return walk_from(w, given, i + 1);
  const bool last = i + 1 == w->n;
  host::Host& h = host::current();
  // Takes the spelling when it holds the rest of the path; 0 when it does.
  auto take = [&](const std::string& cand, const host::Stat& s) -> uint16_t {
    if (!last) return s.is_dir ? walk_from(w, cand, i + 1) : uint16_t{kErrPathNotFound};
    if (w->last_dir && !s.is_dir) return kErrPathNotFound;
    w->path = cand;
    w->st = s;
    return 0;
  };
  uint16_t why = kErrPathNotFound;
  auto found = [&why](uint16_t e) {
    if (e == kErrAccessDenied) why = e;
    return e == 0;
  };
  host::Stat s;
  int r = h.stat(given, &s);
  if (r != 0 && r != -kErrFileNotFound) return r == -kErrAccessDenied ? kErrAccessDenied : kErrPathNotFound;
  if (r == 0 && found(take(given, s))) return 0;
  bool denied = false;
  const std::vector<std::string>* names = dir_names(p.empty() ? "/" : p, &denied);
  if (denied) why = kErrAccessDenied;
  // The other spellings, copied: the listing's slot may serve another
  // directory while the rest is searched. A directory that cannot be
  // listed offers none.
  std::vector<std::string> others;
  if (names)
    for (const std::string& nm : *names)
      if (nm != c.name && same_blind(nm, c.name)) others.push_back(nm);
  std::sort(others.begin(), others.end());
  for (const std::string& nm : others) {
    std::string cand = p + "/" + nm;
    if (h.stat(cand, &s) == 0 && found(take(cand, s))) return 0;
  }
  if (last && w->last_may_miss && r != 0 && others.empty() && w->missing_at.empty())
    w->missing_at = given;
  return why;
}

// Finds the host names of comps[0..n) below floor: a spelling under which
// the whole path exists wins over one under which only its last component
// is missing, which keeps its case. Fills *path; 0 or the DOS error.
uint16_t walk(const std::string& floor, const std::vector<Comp>& comps, size_t n, bool last_dir,
              bool last_may_miss, std::string* path, bool* exists, host::Stat* st) {
  Walk w{comps, n, last_dir, last_may_miss && n > 0, {}, {}, {}};
  uint16_t e = walk_from(&w, floor, 0);
  *exists = e == 0;
  if (e == 0) {
    *path = w.path;
    *st = w.st;
    return 0;
  }
  if (w.missing_at.empty()) return e;
  *path = w.missing_at;
  return 0;
}

}  // namespace

std::string drive_root(int drive) {
  char var[] = "DOSDRIVE_A";
  var[9] = static_cast<char>('A' + drive);
  const char* v = std::getenv(var);
  if (!v || !*v) return std::string();
  std::string r = v;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

bool is_drive_root(const std::string& host_dir) {
  if (host_dir == "/") return true;
  for (int d = 0; d < 26; d++) {
    std::string r = drive_root(d);
    if (!r.empty() && (r == host_dir || real_root(d) == host_dir)) return true;
  }
  return false;
}

uint16_t resolve_path(const char* dos_path, Use use, Resolved* out) {
  if (!dos_path || !*dos_path) return kErrPathNotFound;
  size_t len = std::strlen(dos_path);
  if (len > kMaxPath) return kErrPathNotFound;

  int drive = -1;
  bool host_form = false;  // a host path, whatever the current directory is
  const char* rest = dos_path;
  if (std::isalpha(static_cast<unsigned char>(dos_path[0])) && dos_path[1] == ':') {
    drive = ascii_upper(dos_path[0]) - 'A';
    rest = dos_path + 2;
  } else if (dos_path[0] == kHostDrive && dos_path[1] == ':') {
    host_form = true;
    rest = dos_path + 2;
  }
  const char* last_sep = nullptr;
  for (const char* c = rest; *c; c++)
    if (is_sep(*c)) last_sep = c;
  if (drive >= 0 && last_sep && static_cast<size_t>(last_sep - rest + 1) > kMaxDirPart)
    return kErrPathNotFound;

  // Split the text; a separator at the end leaves an empty last name.
  std::vector<std::string> parts;
  bool absolute = is_sep(rest[0]);
  {
    const char* c = absolute ? rest + 1 : rest;
    std::string cur;
    for (;; c++) {
      if (*c == 0 || is_sep(*c)) {
        parts.push_back(cur);
        cur.clear();
        if (*c == 0) break;
      } else {
        cur += *c;
      }
    }
  }
  std::string last_name = parts.back();
  bool no_name = last_name.empty();
  if (no_name) parts.pop_back();
  if (no_name && use != Use::Any) return kErrPathNotFound;
  if (use == Use::Pattern) parts.pop_back();

  // Where the path starts, and how far ".." may climb: the root of a
  // drive, or the host's root for a host path. A path without a drive
  // letter lies on the drive that holds the current directory; when none
  // does, it is a host path.
  std::string floor;
  std::vector<Comp> comps;
  std::string cwd, cwd_root, cwd_rel;
  int cwd_drive = -1;
  if (!absolute || (drive < 0 && !host_form)) {
    cwd = host_cwd();
    if (cwd.empty()) return kErrPathNotFound;
    cwd_drive = drive_of(cwd, &cwd_root, &cwd_rel);
  }
  if (drive < 0 && !host_form) {
    drive = cwd_drive;
    host_form = drive < 0;
  }
  auto start_in_cwd = [&comps](const std::string& rel) {
    std::vector<std::string> names;
    split_host(rel, &names);
    for (auto& n : names) comps.push_back({n, true});
  };
  if (host_form) {
    floor = "/";
    if (!absolute) start_in_cwd(cwd.substr(1));
  } else {
    floor = drive_root(drive);
    if (floor.empty()) return kErrPathNotFound;
    // The drive's current directory is the process's when the drive holds
    // it (as get_cwd shows it), else the drive's root.
    if (!absolute && cwd_drive == drive) {
      floor = cwd_root;
      start_in_cwd(cwd_rel);
    }
  }
  if (floor == "/") floor.clear();

  for (size_t i = 0; i < parts.size(); i++) {
    std::string p = parts[i];
    bool last = i + 1 == parts.size() && use != Use::Pattern;
    if (p.empty()) return kErrPathNotFound;
    if (p == ".") continue;
    if (p == "..") {
      if (comps.empty()) return kErrPathNotFound;
      comps.pop_back();
      continue;
    }
    // A host path's names are the host's own; DOS's rules are for DOS's.
    if (!host_form) {
      // "NAME." is NAME, as on DOS.
      while (p.size() > 1 && p.back() == '.') p.pop_back();
      if (p == ".") return kErrPathNotFound;
      for (unsigned char c : p)
        if (forbidden(c))
          return last && use == Use::Existing ? kErrFileNotFound : kErrPathNotFound;
    }
    comps.push_back({p, false});
  }

  out->name = last_name;
  host::Stat st;
  if (use == Use::Pattern) {
    std::string dir = join(floor, comps, comps.size());
    if (host::current().stat(dir, &st) == 0 && st.is_dir) {
      out->host = dir;
      out->st = st;
      return 0;
    }
    bool exists;
    uint16_t e = walk(floor, comps, comps.size(), true, false, &out->host, &exists, &st);
    if (e == 0) out->st = st;
    return e;
  }

  std::string exact = join(floor, comps, comps.size());
  if (host::current().stat(exact, &st) == 0) {
    out->host = exact;
    out->exists = true;
    out->st = st;
    return 0;
  }
  out->st = host::Stat();
  return walk(floor, comps, comps.size(), no_name, !no_name, &out->host, &out->exists, &out->st);
}

}  // namespace detail

bool on_mapped_drive(const char* path) {
  if (!path) return false;
  if (path[0] != 0 && path[1] == ':')
    return std::isalpha(static_cast<unsigned char>(path[0])) &&
           !detail::drive_root(ascii_upper(path[0]) - 'A').empty();
  std::string root, rel;
  return detail::drive_of(detail::host_cwd(), &root, &rel) >= 0;
}

std::string from_host_path(const std::string& host_path) {
  std::string dos_path = {detail::kHostDrive, ':'};
  for (char c : host_path) dos_path += c == '/' ? '\\' : c;
  return dos_path;
}

const char* get_env(const char* name) { return name ? std::getenv(name) : nullptr; }

int get_cwd(char* buf, size_t size) {
  std::string cwd = detail::host_cwd();
  std::string root, rel, shown;
  int d = detail::drive_of(cwd, &root, &rel);
  if (d >= 0) {
    shown = std::string(1, static_cast<char>('A' + d)) + ":\\";
    for (char c : rel) shown += c == '/' ? '\\' : ascii_upper(c);
  } else {
    shown = cwd;
    std::replace(shown.begin(), shown.end(), '/', '\\');
  }
  if (!buf || shown.size() + 1 > size) return detail::fail(kErrInvalidFunction);
  std::memcpy(buf, shown.c_str(), shown.size() + 1);
  return 0;
}

int resolve(const char* dos_path, char* host_path, size_t size) {
  detail::Resolved r;
  if (uint16_t e = detail::resolve_path(dos_path, detail::Use::Any, &r)) return detail::fail(e);
  if (!host_path || r.host.size() + 1 > size) return detail::fail(kErrPathNotFound);
  std::memcpy(host_path, r.host.c_str(), r.host.size() + 1);
  return 0;
}

}  // namespace dos
