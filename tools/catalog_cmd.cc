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
  StoreImage images[kCatalogDatabases];
  for (int n = 0; n < kCatalogDatabases; ++n) {
    StorePath path{dir, catalog_store_name(n)};
    std::string host, error;
    bool ok = read_under_lock(
        o, path, path.file(""),
        [&] { return host_path(path.file(".CTL"), &host, &error) && read_host_file(host, &images[n].ctl, &error); },
        err);
    if (!ok) {
      if (!error.empty()) err << "orda: " << error << '\n';
      return kExitError;
    }
  }
  print_catalog_heading(out);
  for (int n = 0; n < kCatalogDatabases; ++n)
    for (uint32_t r = 1; r <= images[n].records(o.layout); ++r) print_catalog_row(n, images[n].record(o.layout, r), out);
  for (int n = 0; n < kCatalogDatabases; ++n) {
    const StoreImage& image = images[n];
    uint32_t count = image.ctl.size() >= kCatalogRecLen ? le::get32(image.ctl.data() + 93) : 0;
    out << catalog_store_name(n) << ": " << image.records(o.layout) << " records, FILE_COUNT " << count << '\n';
  }
  return kExitOk;
}

// The named files, each looked up through its database's index.
int list_names(const Options& o, const std::string& dir, const std::vector<std::string>& names, std::ostream& out,
               std::ostream& err) {
  std::unique_ptr<Session> sessions[kCatalogDatabases];
  int code = kExitOk;
  print_catalog_heading(out);
  for (const std::string& given : names) {
    std::string name = upper_ascii(given);
    int n = catalog_database(name);
    StorePath path{dir, catalog_store_name(n)};
    if (!sessions[n]) {
      sessions[n] = std::make_unique<Session>(o, path);
      if (!sessions[n]->open(path.file(""), err)) return kExitError;
    }
    Session& s = *sessions[n];
    if (!s.set_key(name) || ORDA(ORDA_OP_READ, s.fcb()) < 0) {
      out << name << ": not found in " << catalog_store_name(n) << '\n';
      code = kExitTwo;
      continue;
    }
    print_catalog_row(n, s.record_buffer(), out);
  }
  return code;
}

}  // namespace

int cmd_catalog(const Options& given, std::ostream& out, std::ostream& err) {
  if (given.args.empty()) {
    err << "orda: usage: catalog DIR [NAME...]\n";
    return kExitError;
  }
  // The catalogue's own layout, whatever the global options say.
  Options o = given;
  o.layout = RecordLayout{kCatalogRecLen, 1, 0};
  std::string dir, error;
  if (!directory_path(given.args[0], &dir, &error)) {
    err << "orda: " << error << '\n';
    return kExitError;
  }
  std::vector<std::string> names(given.args.begin() + 1, given.args.end());
  return names.empty() ? list_all(o, dir, out, err) : list_names(o, dir, names, out, err);
}

}  // namespace orda_tool
