// Putting a new index in place: NAME.NDX, written beside the index, takes
// the index name in one step while the old index becomes NAME.BAK.
#include "platform/dos/dos.h"
#include "platform/dos/shell.h"
#include "store/internal.h"

namespace orda {

namespace {

uint16_t last_error_or(uint16_t fallback) {
  uint16_t err = dos::last_error();
  return err != 0 ? err : fallback;
}

// Copies the open index (through its own handle, which holds the index
// lock) to a new file to; on failure removes to.
bool copy_index(ORDA_FCB* fcb, const char* to) {
  int32_t length = index_length(fcb);
  if (length < 0) return false;
  int out = dos::create(to, 0);
  if (out < 0) return false;
  uint8_t block[kBlockBytes];
  bool copied = true;
  for (int32_t pos = 0; copied && pos < length; pos += kBlockBytes) {
    int32_t count = length - pos < kBlockBytes ? length - pos : kBlockBytes;
    copied = read_index(fcb, pos, block, count) && write_at(int16_t(out), pos, block, count);
  }
  if (dos::close(out) != 0) copied = false;
  if (!copied) dos::unlink(to);
  return copied;
}

// Writes the assembled index as a new file, committed (when commit) before
// anything can rename it into place; on failure removes it.
uint16_t write_new_index(const char* ndx_path, const uint8_t* index, int32_t bytes, bool commit) {
  int16_t handle = CREATEFILE(ndx_path);
  if (handle <= 0) return last_error_or(dos::kErrGeneralFailure);
  bool written = write_at(handle, 0, index, bytes) && (!commit || commit_file(handle) == 0);
  uint16_t err = written ? 0 : last_error_or(dos::kErrWriteFault);
  if (CLOSEFILE(handle, ndx_path) != 0 && err == 0) err = last_error_or(dos::kErrGeneralFailure);
  if (err != 0) dos::unlink(ndx_path);
  return err;
}

}  // namespace

int16_t BACKUP_IDX(ORDA_FCB* fcb) {
  ORDA_SLASHER(fcb);
  char idx_path[80];
  char ndx_path[80];
  char bak_path[80];
  if (!store_path(fcb, "IDX", idx_path) || !store_path(fcb, "NDX", ndx_path) ||
      !store_path(fcb, "BAK", bak_path)) {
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

uint16_t swap_index(ORDA_FCB* fcb, const uint8_t* bytes, int32_t count) {
  char idx_path[80];
  char ndx_path[80];
  if (!store_path(fcb, "IDX", idx_path) || !store_path(fcb, "NDX", ndx_path)) {
    return dos::kErrPathNotFound;
  }
  // The index it replaces may hold entries a host has acknowledged: the
  // new one must be on the disk before its name can be. One this program
  // created and never committed holds nothing anyone was told about (a
  // store that its host builds whole), and its successor need not wait.
  const bool commit = dos::never_committed(fcb->IDX_HANDLE) != 1;
  uint16_t err = write_new_index(ndx_path, bytes, count, commit);
  if (err == 0) {
    err = uint16_t(BACKUP_IDX(fcb));
    if (err != 0) dos::unlink(ndx_path);
  }
  if (err != 0) return err;
  // The new index is in place under the index name. The old handle now
  // names the backup: give up its lock and the handle, and work on the new
  // file. Should the open fail, the next keyed operation opens it.
  int handle = dos::open(idx_path, uint8_t(O_MODE(dos::kOpenReadWrite)));
  switch_index_handle(fcb, int16_t(handle > 0 ? handle : -1));
  return 0;
}

}  // namespace orda
