#include "tallydex/runlock.h"

#include <cstdio>

#include "platform/dos/dos.h"
#include "store/orda.h"
#include "tallydex/catalogue.h"
#include "tallydex/diag.h"

using namespace orda;

namespace tallydex {

int take_run_lock() {
  char path[128];
  snprintf(path, sizeof path, "%s%s", LAN_PATH, kRunLockName);
  int h = dos::open(path, dos::kOpenReadWrite | dos::kDenyNone);
  if (h < 0 && dos::last_error() == dos::kErrFileNotFound) {
    h = dos::create_new(path);
    // Another run may have made it a moment ago.
    if (h < 0 && dos::last_error() == dos::kErrFileExists)
      h = dos::open(path, dos::kOpenReadWrite | dos::kDenyNone);
  }
  if (h < 0) {
    const uint16_t e = dos::last_error();
    // A directory where the lock file cannot be made is one where the
    // databases cannot be renamed or created either: the run reports that
    // as it always has.
    if (e == dos::kErrAccessDenied || e == dos::kErrPathNotFound || e == dos::kErrFileNotFound)
      return RUN_LOCK_NONE;
    diag("cannot open %s: %s", host_name(path).c_str(), dos::reason(e));
    return RUN_LOCK_FAILED;
  }
  if (dos::lock(h, 0, 1, 0) != 0) {
    const uint16_t e = dos::last_error();
    dos::close(h);
    if (e == dos::kErrLockViolation) {
      diag("another run is rebuilding the catalogue in %s (it holds %s); nothing was changed",
           host_name(LAN_PATH[0] ? LAN_PATH : ".").c_str(), host_name(path).c_str());
      return RUN_LOCK_HELD;
    }
    diag("cannot lock %s: %s", host_name(path).c_str(), dos::reason(e));
    return RUN_LOCK_FAILED;
  }
  return h;
}

void release_run_lock(int handle) {
  if (handle >= 0) dos::close(handle);
}

}  // namespace tallydex
