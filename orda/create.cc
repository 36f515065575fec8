#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "orda/commands.h"
#include "orda/session.h"

using namespace orda;

namespace orda_tool {

namespace {

constexpr uint32_t kDefaultSlots = 503;

// Whether the DOS path names an existing host file, and which.
bool exists(const std::string& dos_path, std::string* host) {
  std::string error;
  struct stat st;
  return host_path(dos_path, host, &error) && ::stat(host->c_str(), &st) == 0;
}

}  // namespace

int cmd_create(Invocation& call) {
  uint32_t slots = kDefaultSlots;
  if (const std::string* v = call.value("slots")) {
    if (!parse_number(*v, 2, 65535, &slots) || !is_prime(slots))
      return call.usage_error("--slots must be a prime from 2 to 65535");
  }
  const StorePath& path = call.store();
  // The data file marks a store. A lone index is the library's to judge:
  // it replaces what an interrupted create left and keeps anything else.
  std::string host;
  if (exists(path.file(".CTL"), &host)) return call.failure("store " + store_name(path) + " already exists: " + host);
  Session s(call.options, path);
  BEGIN_PRIME = static_cast<uint16_t>(slots);
  int16_t status = ORDA(ORDA_OP_CREATE, s.fcb());
  if (status != ORDA_OK) {
    uint16_t dos_error = dos::last_error();
    std::string host, error;
    if (!host_path(path.dir.empty() ? "." : path.dir, &host, &error)) return call.failure(error);
    if (::access(host.c_str(), W_OK | X_OK) != 0)
      return call.failure("cannot create " + host + "/" + path.name + ".CTL: " + std::strerror(errno));
    return call.failure("cannot create " + host + "/" + path.name + ".CTL: " + dos::reason(dos_error));
  }
  if (commit_store(s.fcb()) != ORDA_OK) return call.failure(s.failure("write"));
  return kExitOk;
}

}  // namespace orda_tool
