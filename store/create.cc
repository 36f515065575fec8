// Binding a control block to a store's files: create, open, close, and the
// names of the files.
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

constexpr int16_t kZeroBlock = 2048;

int open_shared(const char* path) { return dos::open(path, uint8_t(O_MODE(dos::kOpenReadWrite))); }

// Whether the file holds zero bytes only (or nothing); its length, when it
// could be read.
bool all_zero(const char* path, int32_t* length) {
  int handle = dos::open(path, dos::kOpenRead);
  if (handle < 0) return false;
  *length = dos::length(handle);
  bool zero = *length >= 0;
  uint8_t block[kZeroBlock];
  for (int32_t got = 1; zero && got > 0;) {
    got = dos::read(handle, block, sizeof block);
    zero = got >= 0;
    for (int32_t i = 0; zero && i < got; ++i) zero = block[i] == 0;
  }
  dos::close(handle);
  return zero;
}

// Whether an index without a data file beside it is what an interrupted
// create left: an index as create writes it (a header and slots, every
// byte zero), or, beside the create's own new data file, any index that
// holds nothing but zeros (its bytes may not all have reached the disk).
bool left_by_create(const char* idx_path, const char* new_dat) {
  int32_t length = 0;
  if (!all_zero(idx_path, &length)) return false;
  return (length >= 2 * ORDA_SLOT_SIZE && length % ORDA_SLOT_SIZE == 0) || FEXIST(new_dat) != 0;
}

// Writes the empty index and the zero header record of a new store.
bool write_empty_store(ORDA_FCB* fcb) {
  uint8_t zeros[kZeroBlock] = {};
  FARMEMSET(fcb->SLOT_BUF, 0, ORDA_SLOT_SIZE);
  int32_t remaining = (int32_t(BEGIN_PRIME) + 1) * ORDA_SLOT_SIZE;
  bool ok = true;
  while (remaining >= kZeroBlock) {
    ok = ok && WRITEFILE(fcb->IDX_HANDLE, zeros, kZeroBlock) == kZeroBlock;
    remaining -= kZeroBlock;
  }
  if (remaining > 0) ok = ok && WRITEFILE(fcb->IDX_HANDLE, zeros, int16_t(remaining)) == remaining;
  FARMEMSET(DAT_REC, 0, fcb->REC_LEN);
  ok = ok && WRITEFILE(fcb->DAT_HANDLE, DAT_REC, fcb->REC_LEN) == fcb->REC_LEN;
  return ok;
}

}  // namespace

bool store_path(const ORDA_FCB* fcb, const char* ext, char* out) {
  size_t path_len = strnlen(fcb->DB_PATH, sizeof fcb->DB_PATH);
  size_t name_len = strnlen(fcb->DB_NAME, sizeof fcb->DB_NAME);
  if (path_len >= sizeof fcb->DB_PATH || name_len >= sizeof fcb->DB_NAME) return false;
  int n = std::snprintf(out, 80, "%s%s.%s", fcb->DB_PATH, fcb->DB_NAME, ext);
  return n > 0 && n < 80;
}

bool layout_fits(const ORDA_FCB* fcb) {
  char probe[80];
  if (!store_path(fcb, "CTL", probe)) return false;
  if (fcb->REC_LEN < 1 || fcb->KEY_OFFSET < 0) return false;
  if (fcb->KEY_TYPE == 0) {
    return fcb->REC_LEN <= ORDA_REC_BUF_SIZE && fcb->KEY_OFFSET < ORDA_MAX_REC_LEN;
  }
  // A number key is 4 bytes at KEY_OFFSET of the record work area.
  return fcb->REC_LEN <= ORDA_NUM_BUF_SIZE && fcb->KEY_OFFSET <= ORDA_MAX_REC_LEN - 4;
}

void ORDA_SLASHER(ORDA_FCB* fcb) {
  size_t len = strnlen(fcb->DB_PATH, sizeof fcb->DB_PATH);
  // A full field has no room for the backslash; the names built from it
  // would not fit either, and create and open refuse it.
  if (len < 2 || len >= sizeof fcb->DB_PATH - 1) return;
  if (fcb->DB_PATH[len - 1] != '\\') {
    fcb->DB_PATH[len] = '\\';
    fcb->DB_PATH[len + 1] = '\0';
  }
}

void BUILD_FILENAMES(ORDA_FCB* fcb) {
  ORDA_SLASHER(fcb);
  if (!orda::store_path(fcb, "CTL", DAT_FILE) || !orda::store_path(fcb, "IDX", IDX_FILE)) {
    DAT_FILE[0] = '\0';
    IDX_FILE[0] = '\0';
  }
}

int16_t OPEN_FILES(ORDA_FCB* fcb) {
  fcb->IDX_HANDLE = int16_t(open_shared(IDX_FILE));
  fcb->DAT_HANDLE = int16_t(open_shared(DAT_FILE));
  if (fcb->DAT_HANDLE <= 0 || fcb->IDX_HANDLE <= 0) {
    // Give back whichever file did open, so failed opens do not use up
    // the program's handles.
    orda::fail(fcb, orda::kFailIo, dos::last_error());
    if (fcb->DAT_HANDLE > 0) dos::close(fcb->DAT_HANDLE);
    if (fcb->IDX_HANDLE > 0) dos::close(fcb->IDX_HANDLE);
    return 1;
  }
  fcb->OPEN_FLAG = 1;
  return 0;
}

int16_t ORDA_CREATE(ORDA_FCB* fcb, int16_t) {
  if (fcb->OPEN_FLAG != 0) return ORDA_CREATE_FAILED;
  BUILD_FILENAMES(fcb);
  char new_dat[80];
  char new_idx[80];
  if (!orda::layout_fits(fcb) || !orda::store_path(fcb, "NCT", new_dat) ||
      !orda::store_path(fcb, "NDX", new_idx)) {
    return ORDA_CREATE_FAILED;
  }
  // The data file marks that a store exists: never created over. An index
  // without one is either what an interrupted create left (left_by_create),
  // which is replaced, or the index of a store whose data file was lost,
  // which is kept.
  if (FEXIST(DAT_FILE) != 0) {
    orda::fail(fcb, orda::kFailIo, dos::kErrFileExists);
    return ORDA_CREATE_FAILED;
  }
  if (FEXIST(IDX_FILE) != 0 && !left_by_create(IDX_FILE, new_dat)) {
    orda::fail(fcb, orda::kFailIo, dos::kErrFileExists);
    return ORDA_CREATE_FAILED;
  }
  // Both files are built under their own names, then the index is moved
  // into place and the data file last: a create that stops anywhere leaves
  // no store, or a complete one.
  fcb->DAT_HANDLE = int16_t(dos::create(new_dat, 0));
  fcb->IDX_HANDLE = int16_t(dos::create(new_idx, 0));
  bool created = fcb->DAT_HANDLE > 0 && fcb->IDX_HANDLE > 0;
  if (!created) orda::fail(fcb, orda::kFailIo, dos::last_error());
  bool written = created && write_empty_store(fcb);
  if (created && !written) orda::fail_io(fcb, dos::kErrWriteFault);
  // On the disk before their names can be: after a power cut the names
  // find complete files or none. Both at once: one wait for the disk.
  const int16_t both[] = {fcb->DAT_HANDLE, fcb->IDX_HANDLE};
  if (written && fcb->host_tracks_completion == 0 && orda::commit_files(both, 2) != 0) {
    orda::fail(fcb, orda::kFailIo, dos::last_error());
    written = false;
  }
  if (fcb->DAT_HANDLE > 0 && CLOSEFILE(fcb->DAT_HANDLE, new_dat) != 0 && written) {
    orda::fail(fcb, orda::kFailIo, dos::last_error());
    written = false;
  }
  if (fcb->IDX_HANDLE > 0 && CLOSEFILE(fcb->IDX_HANDLE, new_idx) != 0 && written) {
    orda::fail(fcb, orda::kFailIo, dos::last_error());
    written = false;
  }
  bool placed = written && dos::replace(new_idx, IDX_FILE) == 0;
  if (written && !placed) orda::fail(fcb, orda::kFailIo, dos::last_error());
  bool stored = placed && dos::rename(new_dat, DAT_FILE) == 0;
  if (placed && !stored) {
    orda::fail(fcb, orda::kFailIo, dos::last_error());
    // The fresh index is no store's while no data file stands beside it.
    if (FEXIST(DAT_FILE) == 0) dos::unlink(IDX_FILE);
  }
  if (!stored) {
    dos::unlink(new_dat);
    dos::unlink(new_idx);
    return ORDA_CREATE_FAILED;
  }
  return OPEN_FILES(fcb) == 0 ? ORDA_OK : ORDA_CREATE_NOT_REOPENED;
}

int16_t ORDA_OPEN(ORDA_FCB* fcb, int16_t) {
  if (fcb->OPEN_FLAG != 0) return ORDA_ALREADY_OPEN;
  BUILD_FILENAMES(fcb);
  if (!orda::layout_fits(fcb)) return ORDA_OPEN_FAILED;
  return OPEN_FILES(fcb);
}

int16_t ORDA_CLOSE(ORDA_FCB* fcb, int16_t) {
  if (fcb->OPEN_FLAG == 0) return ORDA_NOT_OPEN;
  const bool flushed = orda::flush_deferred(fcb);
  const uint16_t flush_error = flushed ? 0 : fcb->MEMO->flush_error;
  // What was written goes to the disk before the handles go; a store whose
  // writes did not all reach the files is not worth the wait.
  const bool committed = flushed && orda::commit_data_and_index(fcb);
  UNLOCK_IDX(fcb);
  UNLOCK_DAT(fcb);
  dos::close(fcb->DAT_HANDLE);
  if (fcb->IDX_HANDLE > 0) dos::close(fcb->IDX_HANDLE);
  // Closing the handles released any lock whose unlock failed.
  fcb->DAT_LOCKED = 0;
  fcb->IDX_LOCKED = 0;
  fcb->OPEN_FLAG = 0;
  orda::free_memo(fcb);
  if (!flushed) return orda::fail(fcb, orda::kFailIo, flush_error);
  return committed ? ORDA_OK : ORDA_FAIL;
}

}  // namespace orda
