// Growing an index to the next size of the PRIME table, and the swap that
// puts a new index in place.
#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/dos/shell.h"
#include "store/internal.h"

namespace orda {

namespace {

constexpr uint16_t kGrowthLimit = 65000;
constexpr uint16_t kLargestPrime = 65521;

// Copies the open index (through its own handle, which holds the index
// lock) to a new file to; on failure removes to.
bool copy_index(ORDA_FCB* fcb, const char* to) {
  int32_t length = orda::index_length(fcb);
  if (length < 0) return false;
  int out = dos::create(to, 0);
  if (out < 0) return false;
  uint8_t block[orda::kBlockBytes];
  bool copied = true;
  for (int32_t pos = 0; copied && pos < length; pos += orda::kBlockBytes) {
    int32_t count = length - pos < orda::kBlockBytes ? length - pos : orda::kBlockBytes;
    copied = orda::read_index(fcb, pos, block, count) && orda::write_at(int16_t(out), pos, block, count);
  }
  if (dos::close(out) != 0) copied = false;
  if (!copied) dos::unlink(to);
  return copied;
}

}  // namespace

Growth grow_index(ORDA_FCB* fcb) {
  ORDA_SLASHER(fcb);
  uint16_t old_size = table_size(index_length(fcb));
  HASH_MAX = old_size;
  if (old_size == 0 || old_size >= kGrowthLimit) return {Growth::kCannotGrow, 0};
  uint16_t new_size = old_size;
  for (uint16_t size : PRIME) {
    if (size > old_size || size >= kLargestPrime) {
      new_size = size;
      break;
    }
  }
  // A host table that ends below the present size has nothing to grow to.
  if (new_size <= old_size) return {Growth::kCannotGrow, 0};
  uint16_t err = rebuild_index(fcb, old_size, new_size);
  if (err != 0) return {Growth::kFailed, err};
  return {Growth::kGrown, 0};
}

void IDX_EXPAND(ORDA_FCB* fcb) {
  orda::Growth growth = orda::grow_index(fcb);
  if (growth.outcome == orda::Growth::kFailed) fcb->swap_error = growth.error;
  // The add that called holds the data lock; the grown index is open now.
  UNLOCK_DAT(fcb);
}

int16_t BACKUP_IDX(ORDA_FCB* fcb) {
  ORDA_SLASHER(fcb);
  char idx_path[80];
  char ndx_path[80];
  char bak_path[80];
  if (!orda::store_path(fcb, "IDX", idx_path) || !orda::store_path(fcb, "NDX", ndx_path) ||
      !orda::store_path(fcb, "BAK", bak_path)) {
    return dos::kErrPathNotFound;
  }
  if (FEXIST(bak_path) != 0) shell::del(bak_path);
  // The old index takes the backup name as a second name, and the new
  // index then replaces it under the index name in one step: at no moment
  // is there no complete index under that name.
  if (dos::link(idx_path, bak_path) != 0) {
    uint16_t err = dos::last_error();
    // A backup that could not be deleted keeps the old index in place.
    if (err == dos::kErrFileExists) return int16_t(err);
    // A file system without hard links (FAT, exFAT, some network shares):
    // the backup becomes a copy of the old index, and the rename below
    // still replaces the index in one step.
    if (!copy_index(fcb, bak_path)) return int16_t(err);
  }
  if (dos::replace(ndx_path, idx_path) != 0) return int16_t(dos::last_error());
  return 0;
}

}  // namespace orda
