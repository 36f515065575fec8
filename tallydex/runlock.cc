#include "tallydex/runlock.h"

#include <cstdio>

#include "platform/dos/dos.h"
#include "store/orda.h"
#include "tallydex/catalogue.h"
#include "tallydex/diag.h"

using namespace orda;

namespace tallydex {

int TAKE_RUN_LOCK() {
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
    DIAG("cannot open %s: %s", HOST_NAME(path).c_str(), dos::reason(e));
    return RUN_LOCK_FAILED;
  }
  if (dos::lock(h, 0, 1, 0) != 0) {
    const uint16_t e = dos::last_error();
    dos::close(h);
    if (e == dos::kErrLockViolation) {
      DIAG("another run is rebuilding the catalogue in %s (it holds %s); nothing was changed",
           HOST_NAME(LAN_PATH[0] ? LAN_PATH : ".").c_str(), HOST_NAME(path).c_str());
      return RUN_LOCK_HELD;
    }
    DIAG("cannot lock %s: %s", HOST_NAME(path).c_str(), dos::reason(e));
    return RUN_LOCK_FAILED;
  }
  return h;
}

void RELEASE_RUN_LOCK(int handle) {
  if (handle >= 0) dos::close(handle);
}

}  // namespace tallydex
