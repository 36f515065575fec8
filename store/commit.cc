// Durability: what the store and its hosts acknowledge goes to the disk
// first, so that it outlives a power cut, unless the sysop turned that off
// for scratch use (KV_NOSYNC).
#include <cstring>

#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

bool sync_off() {
  const char* v = dos::get_env("KV_NOSYNC");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

int16_t commit_file(int16_t handle) {
  if (sync_off()) return 0;
  return dos::commit(handle) == 0 ? 0 : -1;
}

int16_t commit_files(const int16_t* handles, int count) {
  if (sync_off()) return 0;
  int list[16];
  if (count < 0 || count > 16) return -1;
  for (int i = 0; i < count; ++i) list[i] = handles[i];
  return dos::commit_all(list, count) == 0 ? 0 : -1;
}

int16_t commit_dir(const char* dir) {
  if (sync_off()) return 0;
  return dos::commit_dir(dir) == 0 ? 0 : -1;
}

bool commit_data_and_index(ORDA_FCB* fcb) {
  int handle = fcb->IDX_HANDLE;
  // A swapped-in index that could not be opened again: a handle of its own
  // commits what the others wrote to it.
  char idx_path[80];
  if (handle <= 0) {
    handle = store_path(fcb, "IDX", idx_path) ? dos::open(idx_path, uint8_t(O_MODE(dos::kOpenReadWrite))) : -1;
    if (handle < 0) {
      fail(fcb, kFailIo, dos::last_error());
      return false;
    }
  }
  // Both at once: one wait for the disk.
  const int16_t both[] = {fcb->DAT_HANDLE, int16_t(handle)};
  const bool ok = commit_files(both, 2) == 0;
  if (!ok) fail(fcb, kFailIo, dos::last_error());
  if (handle != fcb->IDX_HANDLE) dos::close(handle);
  return ok;
}

int16_t commit_store(ORDA_FCB* fcb) {
  clear_failure(fcb);
  if (fcb->OPEN_FLAG == 0) return fail(fcb, kFailNotOpen);
  if (!flush_deferred(fcb)) return fail(fcb, kFailIo, fcb->MEMO->flush_error);
  if (!commit_data_and_index(fcb)) return ORDA_FAIL;
  // The names: a create's, an index swap's.
  if (commit_dir(fcb->DB_PATH) != 0) return fail(fcb, kFailIo, dos::last_error());
  return ORDA_OK;
}

}  // namespace orda
