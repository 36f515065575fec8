// catalog: the catalogue builder's five databases, listed, searched and
// exported.
#include <memory>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "storecheck/crc.h"
#include "catalogue/records.h"
#include "catalogue/publish.h"
#include "orda/commands.h"
#include "catalogue/cp437.h"
#include "catalogue/run_state.h"
#include "orda/session.h"

using namespace orda;
using namespace storecheck;
using namespace catalogue;

namespace orda_tool {

namespace {

// The filters of a search; a record passes when it meets all given.
struct Filters {
  // Upper case, ending in a backslash; "" for any. A "\xHH" in what was
  // typed may be an escape or a directory's name (D:\XFER typed as
  // d:\xfer), so a record may match either reading.
  std::string dir, dir_unescaped;
  int level = -1;
  bool cd = false;
  bool missing = false;

  bool any() const { return !dir.empty() || level >= 0 || cd || missing; }

  bool pass(const CatalogEntry& e) const {
    if (!dir.empty() && ascii_upper(e.directory) != dir && ascii_upper(e.directory) != dir_unescaped) return false;
    if (level >= 0) {
      bool found = false;
      for (int l : e.levels) found = found || l == level;
      if (!found) return false;
    }
    if (cd && !e.cdrom) return false;
    if (missing && !e.listing) return false;
    return true;
  }
};

// A --dir value as stored directories read: upper case, backslashes, a
// final backslash.
std::string directory_filter(std::string dir) {
  dir = ascii_upper(dir);
  for (char& c : dir)
    if (c == '/') c = '\\';
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

// "FILES_2" of "D:\\KV\\FILES_2.CTL".
std::string base_name(const std::string& dos_path) {
  const size_t slash = dos_path.rfind('\\');
  const std::string name = dos_path.substr(slash == std::string::npos ? 0 : slash + 1);
  return name.substr(0, name.rfind('.'));
}

// The data files of the catalogue that `files` names. A database whose set
// is gone while a run is at work or unfinished had no complete set (the
// first run's): it reads as empty.
bool read_databases(const Options& o, const std::string& dir, const CatalogueFiles& files, StoreImage images[],
                    std::ostream& err) {
  for (int n = 0; n < kCatalogDatabases; ++n) {
    if (files.state != RunState::kFinished && !FEXIST(files.ctl[n].c_str())) continue;
    StorePath path{dir, base_name(files.ctl[n])};
    std::string host, error;
    bool ok = read_under_lock(
        o, path,
        [&] { return host_path(files.ctl[n], &host, &error) && read_host_file(host, &images[n].ctl, &error); },
        err);
    if (!ok) {
      if (!error.empty()) err << "orda: " << error << '\n';
      return false;
    }
  }
  return true;
}

// Descriptions that could not be read, one line for them all.
void report_unreadable(int unreadable, std::ostream& err) {
  if (unreadable > 0)
    err << "orda: " << unreadable << (unreadable == 1 ? " listing" : " listings")
        << " could not be read; their files have no description\n";
}

// The entries in the format; with --kvdir, with their descriptions.
int write_entries(Invocation& call, std::vector<CatalogEntry>& entries, CatalogFormat format, bool raw) {
  const std::string* kvdir = call.value("kvdir");
  std::string error;
  int unreadable = 0;
  if (kvdir != nullptr && !describe_entries(*kvdir, entries, &unreadable, &error)) return call.failure(error);
  report_unreadable(unreadable, call.err);
  write_catalog(entries, format, call.out, raw, kvdir != nullptr);
  return kExitOk;
}

// Every record in store order (deleted ones too), then a count line each.
int list_all(Invocation& call, const Options& o, const CatalogueFiles& files, CatalogFormat format, bool raw) {
  StoreImage images[kCatalogDatabases];
  if (!read_databases(o, call.directory(), files, images, call.err)) return kExitFailure;
  std::vector<CatalogEntry> entries;
  for (int n = 0; n < kCatalogDatabases; ++n)
    for (uint32_t r = 1; r <= images[n].records(o.layout); ++r)
      entries.push_back(decode_catalog_record(n, images[n].record(o.layout, r)));
  if (format != CatalogFormat::kText) return write_entries(call, entries, format, raw);
  write_catalog(entries, format, call.out, raw);
  for (int n = 0; n < kCatalogDatabases; ++n) {
    const StoreImage& image = images[n];
    uint32_t count = image.ctl.size() >= kCatalogRecLen ? le::get32(image.ctl.data() + tallydex::REC_FILE_COUNT) : 0;
    call.out << base_name(files.ctl[n]) << ": " << image.records(o.layout) << " records, FILE_COUNT " << count << '\n';
  }
  return kExitOk;
}

// Records keep the directory apart from the name, so a name or pattern
// with a path in it matches nothing, whatever its last part: the
// directory is what --dir selects. " (try --dir ...)" for such a one, else
// "".
std::string directory_hint(const std::string& given) {
  const size_t cut = given.find_last_of("\\/:");
  if (cut == std::string::npos) return "";
  const std::string dir = given.substr(0, given[cut] == ':' ? cut + 1 : cut);
  const std::string name = given.substr(cut + 1);
  std::string hint = " (names and patterns match file names, not directories; try --dir '" + dir + "'";
  if (!name.empty() && name != "*" && name != "*.*") hint += " '" + name + "'";
  return hint + ")";
}

// The named files, each looked up through its database's index.
int list_names(Invocation& call, const Options& o, const std::vector<std::string>& names, CatalogFormat format,
               bool raw) {
  std::unique_ptr<Session> sessions[kCatalogDatabases];
  std::vector<CatalogEntry> entries;
  int code = kExitOk;
  for (const std::string& given : names) {
    std::string name = ascii_upper(cp437_bytes(given));
    int n = catalog_database(name);
    if (!sessions[n]) {
      sessions[n] = std::make_unique<Session>(o, StorePath{call.directory(), catalog_store_name(n)});
      if (!sessions[n]->open(call.err)) return kExitFailure;
    }
    Session& s = *sessions[n];
    if (name.size() >= ORDA_KEY_SIZE || !s.set_key(name) || ORDA(ORDA_OP_READ, s.fcb()) < 0) {
      if (s.fcb()->fail_reason != orda::kFailNone) return call.failure(s.failure("read"));
      call.err << "orda: " << name << ": not found in " << catalog_store_name(n) << directory_hint(given) << '\n';
      code = kExitNotFound;
      continue;
    }
    entries.push_back(decode_catalog_record(n, s.record_buffer()));
  }
  if (int written = write_entries(call, entries, format, raw); written != kExitOk) return written;
  return code;
}

// The publishing options of the command line; false after a usage error
// (its status in *code).
bool publish_request(Invocation& call, PublishFormat format, PublishRequest* out, int* code) {
  out->format = format;
  if (const std::string* o = call.value("output")) out->output = *o;
  if (const std::string* s = call.value("split")) out->split_dir = *s;
  if (const std::string* k = call.value("kvdir")) out->kvdir = *k;
  out->hide_paths = call.flag("hide-paths");
  if (const std::string* t = call.value("title")) out->title = *t;
  uint32_t days = 0;
  const std::string* new_days = call.value("new");
  if (new_days != nullptr && parse_number(*new_days, 0, 36500, &days)) out->new_days = static_cast<int>(days);
  bool links_ok = true;
  for (const std::string& l : call.values("link")) {
    DownloadLink link;
    links_ok = links_ok && parse_link(l, &link);
    out->links.push_back(link);
  }
  const char* problem = nullptr;
  if (new_days != nullptr && out->new_days < 0) problem = "--new must be a number of days from 0 to 36500";
  else if (!links_ok) problem = "--link is DOSDIR=URL, e.g. D:\\FILES=https://bbs.example/files/";
  else if (!out->links.empty() && format != PublishFormat::kHtml) problem = "--link goes with --format html";
  else if (!out->split_dir.empty() && format != PublishFormat::kHtml) problem = "--split goes with --format html";
  else if (!out->split_dir.empty() && !out->output.empty()) problem = "--split and --output exclude each other";
  else if ((call.value("output") && out->output.empty()) || (call.value("split") && out->split_dir.empty()))
    problem = "--output and --split need a file or directory name";
  if (problem == nullptr) return true;
  *code = call.usage_error(problem);
  return false;
}

// Every live record that matches one of the patterns (all, when none is
// given) and passes the filters; listed in the format, or published when
// `publish` is given.
int search(Invocation& call, const Options& o, const CatalogueFiles& files, const std::vector<std::string>& patterns,
           const Filters& filters, CatalogFormat format, bool raw, const PublishRequest* publish = nullptr) {
  StoreImage images[kCatalogDatabases];
  if (!read_databases(o, call.directory(), files, images, call.err)) return kExitFailure;
  std::vector<bool> found(patterns.size(), false);
  // Matched on the stored bytes, whichever way a byte was typed.
  std::vector<std::string> stored;
  for (const std::string& p : patterns) stored.push_back(cp437_bytes(p));
  // Listed records are decoded into the list; published ones are decoded
  // once, in their area, and only looked at here (in `scratch`) when
  // filters or patterns choose among them.
  std::vector<CatalogEntry> entries;
  std::vector<CatalogRecord> selected;
  CatalogEntry scratch;
  const bool choose = filters.any() || !patterns.empty();
  size_t records = 0;
  for (int n = 0; n < kCatalogDatabases; ++n) records += images[n].records(o.layout);
  if (publish == nullptr) entries.reserve(records);
  else selected.reserve(records);
  for (int n = 0; n < kCatalogDatabases; ++n) {
    for (uint32_t r = 1; r <= images[n].records(o.layout); ++r) {
      const uint8_t* rec = images[n].record(o.layout, r);
      if (rec[tallydex::REC_DELETED] != 0) continue;
      CatalogEntry* e = publish == nullptr ? &entries.emplace_back() : choose ? &scratch : nullptr;
      if (e != nullptr) decode_catalog_record(n, rec, e);
      const bool passes = e == nullptr || filters.pass(*e);
      bool match = passes && (e == nullptr || patterns.empty());
      for (size_t i = 0; passes && e != nullptr && i < patterns.size(); ++i) {
        const std::string& p = stored[i];
        if (has_wildcards(p) ? dos_wildcard_match(p, e->name) : ascii_upper(p) == ascii_upper(e->name)) {
          found[i] = true;
          match = true;
        }
      }
      if (publish != nullptr && match) selected.push_back({n, rec});
      else if (publish == nullptr && !match) entries.pop_back();
    }
  }
  const bool none = entries.empty() && selected.empty();
  if (publish == nullptr) {
    if (int written = write_entries(call, entries, format, raw); written != kExitOk) return written;
  } else {
    PublishOutcome outcome;
    const bool published = publish_catalog(*publish, files, selected, call.out, &outcome);
    if (!published) call.failure(outcome.error);
    report_unreadable(outcome.unreadable_listings, call.err);
    if (!published) return kExitFailure;
  }
  int code = kExitOk;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (found[i]) continue;
    call.err << "orda: " << patterns[i] << ": no file matches";
    if (const std::string hint = directory_hint(patterns[i]); !hint.empty()) {
      call.err << hint;
    } else if (has_wildcards(stored[i]) && stored[i].find('.') == std::string::npos) {
      // DOS reads a pattern without a dot as one for names without an
      // extension, which surprises those used to other shells.
      call.err << " (without a dot only names without an extension match; try '" << patterns[i] << ".*')";
    }
    call.err << '\n';
    code = kExitNotFound;
  }
  if (patterns.empty() && none) {
    call.err << "orda: no file passes the filters\n";
    code = kExitNotFound;
  }
  return code;
}

}  // namespace

int cmd_catalog(Invocation& call) {
  // The catalogue's own layout, whatever the global options say.
  Options o = call.options;
  o.layout = RecordLayout{kCatalogRecLen, 1, 0};
  CatalogFormat format = CatalogFormat::kText;
  PublishFormat publish_format = PublishFormat::kHtml;
  bool publishing = false;
  if (const std::string* f = call.value("format")) {
    publishing = parse_publish_format(*f, &publish_format);
    if (!publishing && !parse_catalog_format(*f, &format))
      return call.usage_error("--format is text, tsv, csv, json, html or list");
  }
  PublishRequest publish;
  if (publishing) {
    int code = kExitOk;
    if (!publish_request(call, publish_format, &publish, &code)) return code;
    if (call.flag("raw")) return call.usage_error("--raw goes with --format tsv, csv or json");
  } else if (call.value("output") || call.value("split") || call.flag("hide-paths") || call.value("title") ||
             call.value("new") || call.value("link")) {
    return call.usage_error("--output, --split, --hide-paths, --title, --new and --link go with --format html or list");
  } else if (call.value("kvdir") && format == CatalogFormat::kText) {
    return call.usage_error("--kvdir goes with --format html, list, tsv, csv or json");
  }
  Filters filters;
  if (const std::string* d = call.value("dir")) {
    filters.dir = directory_filter(cp437_bytes(*d, true));
    filters.dir_unescaped = directory_filter(cp437_bytes(*d, false));
  }
  if (const std::string* l = call.value("level")) {
    uint32_t level = 0;
    if (!parse_number(*l, 0, 63, &level)) return call.usage_error("--level must be a number from 0 to 63");
    filters.level = static_cast<int>(level);
  }
  filters.cd = call.flag("cd");
  filters.missing = call.flag("missing");

  std::vector<std::string> names(call.args.begin() + 1, call.args.end());
  bool patterns = false;
  for (const std::string& n : names) patterns = patterns || has_wildcards(cp437_bytes(n));
  const bool raw = call.flag("raw");

  const CatalogueFiles files =
      call.flag("old") ? previous_catalogue(call.directory()) : last_complete_catalogue(call.directory());
  const std::string& host_dir = call.args[0];
  if (call.flag("old") && files.state != RunState::kFinished) {
    call.err << "orda: " << run_state_note(files, host_dir) << '\n'
             << "orda: no older catalogue is kept while a run is at work or unfinished\n";
    return files.state == RunState::kUnfinished ? kExitUnfinished : kExitNotFound;
  }
  const std::string note = run_state_note(files, host_dir);
  if (!note.empty()) call.err << "orda: " << note << '\n';

  // A publication holds every record the patterns and filters select, and
  // is never made from a run that did not finish: the old one stays.
  if (publishing && files.state == RunState::kUnfinished) {
    call.err << "orda: nothing published until a run finishes\n";
    return kExitUnfinished;
  }
  if (publishing) return search(call, o, files, names, filters, format, raw, &publish);

  int code;
  if (filters.any() || patterns || (!names.empty() && !files.plain))
    code = search(call, o, files, names, filters, format, raw);
  else if (names.empty())
    code = list_all(call, o, files, format, raw);
  else
    code = list_names(call, o, names, format, raw);
  // Failing to list outweighs the state; the state outweighs a name not found.
  if (code != kExitFailure && files.state == RunState::kUnfinished) return kExitUnfinished;
  return code;
}

}  // namespace orda_tool
