// dump and check: both read the store's files byte for byte.
#include "tools/check.h"
#include "tools/commands.h"
#include "tools/dump.h"
#include "tools/session.h"

namespace orda_tool {

namespace {

bool read_files(const StorePath& path, StoreImage* image, std::ostream& err) {
  std::string host, error;
  if (!host_path(path.file(".CTL"), &host, &error) || !read_host_file(host, &image->ctl, &error) ||
      !host_path(path.file(".IDX"), &host, &error) || !read_host_file(host, &image->idx, &error)) {
    err << "orda: " << error << '\n';
    return false;
  }
  return true;
}

bool load_store(const Options& o, const char* command, StoreImage* image, std::ostream& err) {
  CommandArgs a;
  std::string error;
  if (!parse_command_args(o.args, {}, {}, &a, &error) || a.positional.size() != 1) {
    err << "orda: " << (error.empty() ? std::string("usage: ") + command + " STORE" : error) << '\n';
    return false;
  }
  const std::string& store = a.positional[0];
  StorePath path;
  if (!store_argument(store, &path, err)) return false;
  return read_under_lock(o, path, store, [&] { return read_files(path, image, err); }, err);
}

std::vector<uint16_t> size_table(const Options& o) {
  const uint16_t* table = o.has_primes ? o.primes.data() : ORDA_DEFAULT_PRIME;
  return std::vector<uint16_t>(table, table + 7);
}

}  // namespace

int cmd_dump(const Options& o, std::ostream& out, std::ostream& err) {
  StoreImage image;
  if (!load_store(o, "dump", &image, err)) return kExitError;
  dump_store(image, o.layout, out);
  return kExitOk;
}

int cmd_check(const Options& o, std::ostream& out, std::ostream& err) {
  StoreImage image;
  if (!load_store(o, "check", &image, err)) return kExitError;
  CheckResult result = check_store(image, o.layout, size_table(o));
  print_check(result, out);
  return result.problems.empty() ? kExitOk : kExitOne;
}

}  // namespace orda_tool
