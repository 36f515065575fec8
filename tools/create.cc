/*
 * Carries out the create command: it checks the arguments, refuses if either store file is
 * present, and then has the library create the store. Failures write a message to err and return
 * kExitError.
 */
#include <sys/stat.h>

#include "tools/commands.h"
#include "tools/session.h"

namespace orda_tool {

namespace {

constexpr uint32_t kDefaultSlots = 503;

// Whether the DOS path names an existing host file.
bool exists(const std::string& dos_path) {
  // A path that cannot be mapped to the host counts as not existing.
  std::string host, error;
  struct stat st;
  return host_path(dos_path, &host, &error) && ::stat(host.c_str(), &st) == 0;
}

}  // namespace

int cmd_create(const Options& o, std::ostream&, std::ostream& err) {
  CommandArgs a;
  std::string error;
  // `error` is still empty when parsing succeeded but the number of store names is wrong; the
  // usage line is shown then.
  if (!parse_command_args(o.args, {"slots"}, {}, &a, &error) || a.positional.size() != 1) {
    err << "orda: " << (error.empty() ? "usage: create STORE [--slots P]" : error) << '\n';
    return kExitError;
  }
  uint32_t slots = kDefaultSlots;
  if (const std::string* v = a.value("slots")) {
    // The upper limit also keeps the cast to uint16_t below from losing bits.
    if (!parse_number(*v, 2, 65535, &slots) || !is_prime(slots)) {
      err << "orda: --slots must be a prime from 2 to 65535\n";
      return kExitError;
    }
  }
  const std::string& store = a.positional[0];
  StorePath path;
  if (!store_argument(store, &path, err)) return kExitError;
  // The library would refuse too, but only after creating whichever of the
  // two files was missing.
  if (exists(path.file(".CTL")) || exists(path.file(".IDX"))) {
    err << "orda: store " << store << " already exists\n";
    return kExitError;
  }
  Session s(o, path);
  // Set before the create call, which is itself passed only the operation and the control block.
  BEGIN_PRIME = static_cast<uint16_t>(slots);
  int16_t status = ORDA(ORDA_OP_CREATE, s.fcb());
  if (status != ORDA_OK) {
    err << "orda: cannot create store " << store << " (status " << status << ")\n";
    return kExitError;
  }
  return kExitOk;
}

}  // namespace orda_tool
