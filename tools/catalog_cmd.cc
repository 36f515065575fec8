// catalog: the catalogue builder's five databases as a table.
#include <memory>

#include "platform/bytes.h"
#include "tools/catalog.h"
#include "tools/commands.h"
#include "tools/crc.h"
#include "tools/session.h"

namespace orda_tool {

namespace {

// Every record of every database, in store order, then a count line each.
int list_all(const Options& o, const std::string& dir, std::ostream& out, std::ostream& err) {
  // All five control files are read before anything is printed, so a failure leaves no partial
  // table on out.
  StoreImage images[kCatalogDatabases];
  for (int n = 0; n < kCatalogDatabases; ++n) {
    StorePath path{dir, catalog_store_name(n)};
    std::string host, error;
    bool ok = read_under_lock(
        o, path,
        [&] { return host_path(path.file(".CTL"), &host, &error) && read_host_file(host, &images[n].ctl, &error); },
        err);
    if (!ok) {
      // error stays empty unless the callback's steps set it, and then no second message is added
      // here.
      if (!error.empty()) err << "orda: " << error << '\n';
      return kExitFailure;
    }
  }
  print_catalog_heading(out);
  // Record 0 is the header with the count, so rows start at 1 and r <= records() takes in the last
  // one.
  for (int n = 0; n < kCatalogDatabases; ++n)
    for (uint32_t r = 1; r <= images[n].records(o.layout); ++r) print_catalog_row(n, images[n].record(o.layout, r), out);
  for (int n = 0; n < kCatalogDatabases; ++n) {
    const StoreImage& image = images[n];
    // An empty or short file has no complete record 0, and its count is shown as 0 without reading
    // past the end.
    uint32_t count = image.ctl.size() >= kCatalogRecLen ? le::get32(image.ctl.data() + 93) : 0;
    // Two separate figures: the first is worked out from the image, the second is the number
    // stored in record 0, so they can differ.
    out << catalog_store_name(n) << ": " << image.records(o.layout) << " records, FILE_COUNT " << count << '\n';
  }
  return kExitOk;
}

// The named files, each looked up through its database's index.
int list_names(const Options& o, const std::string& dir, const std::vector<std::string>& names, std::ostream& out,
               std::ostream& err) {
  // One slot for each database, filled when a name first needs it. Later names in the same
  // database use the session already open, and databases that no name falls in are not opened.
  std::unique_ptr<Session> sessions[kCatalogDatabases];
  int code = kExitOk;
  print_catalog_heading(out);
  for (const std::string& given : names) {
    // Upper-cased before the database is chosen, since both that choice and the key lookup work on
    // the name as stored.
    std::string name = upper_ascii(given);
    int n = catalog_database(name);
    StorePath path{dir, catalog_store_name(n)};
    if (!sessions[n]) {
      sessions[n] = std::make_unique<Session>(o, path);
      // A store that will not open ends the whole command, though rows for earlier names are
      // already out.
      if (!sessions[n]->open(err)) return kExitFailure;
    }
    Session& s = *sessions[n];
    // set_key comes first, so a key it rejects is not looked up with the previous name still in
    // place.
    if (!s.set_key(name) || ORDA(ORDA_OP_READ, s.fcb()) < 0) {
      out << name << ": not found in " << catalog_store_name(n) << '\n';
      // A missing name does not stop the run: the remaining names are still listed, and the exit
      // code tells that at least one was not found.
      code = kExitNotFound;
      continue;
    }
    print_catalog_row(n, s.record_buffer(), out);
  }
  return code;
}

}  // namespace

int cmd_catalog(Invocation& call) {
  // The catalogue's own layout, whatever the global options say.
  Options o = call.options;
  // Set on a copy, so the caller's options keep their own layout.
  o.layout = RecordLayout{kCatalogRecLen, 1, 0};
  // The first element of call.args is skipped and must exist; the rest are file names. With none,
  // the whole catalogue is listed.
  std::vector<std::string> names(call.args.begin() + 1, call.args.end());
  return names.empty() ? list_all(o, call.directory(), call.out, call.err)
                       : list_names(o, call.directory(), names, call.out, call.err);
}

}  // namespace orda_tool
