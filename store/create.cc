// Binding a control block to a store's files: create, open, close, and the
// names of the files.
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "store/internal.h"

namespace {

constexpr int16_t kZeroBlock = 2048;

int open_shared(const char* path) { return dos::open(path, uint8_t(O_MODE(dos::kOpenReadWrite))); }

int create_store_file(const char* path) {
  return dos::version_major() > 2 ? dos::create_new(path, 0) : dos::create(path, 0);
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

namespace orda {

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

}  // namespace orda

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
    orda::fail(ORDA_FAIL_IO, dos::last_error());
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
  if (!orda::layout_fits(fcb)) return ORDA_CREATE_FAILED;
  fcb->DAT_HANDLE = int16_t(create_store_file(DAT_FILE));
  fcb->IDX_HANDLE = int16_t(create_store_file(IDX_FILE));
  bool created = fcb->DAT_HANDLE > 0 && fcb->IDX_HANDLE > 0;
  if (!created) orda::fail(ORDA_FAIL_IO, dos::last_error());
  bool written = created && write_empty_store(fcb);
  if (created && !written) orda::fail_io(dos::kErrWriteFault);
  if (!written) {
    // Remove only what this call created: a file that create-new refused
    // belongs to someone else.
    if (fcb->DAT_HANDLE > 0) {
      dos::close(fcb->DAT_HANDLE);
      dos::unlink(DAT_FILE);
    }
    if (fcb->IDX_HANDLE > 0) {
      dos::close(fcb->IDX_HANDLE);
      dos::unlink(IDX_FILE);
    }
    return ORDA_CREATE_FAILED;
  }
  int16_t idx_closed = CLOSEFILE(fcb->IDX_HANDLE, IDX_FILE);
  int16_t dat_closed = CLOSEFILE(fcb->DAT_HANDLE, DAT_FILE);
  if (idx_closed != 0 || dat_closed != 0) {
    orda::fail(ORDA_FAIL_IO, dos::last_error());
    return ORDA_CREATE_NOT_REOPENED;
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
  UNLOCK_IDX(fcb);
  UNLOCK_DAT(fcb);
  dos::close(fcb->DAT_HANDLE);
  if (fcb->IDX_HANDLE > 0) dos::close(fcb->IDX_HANDLE);
  // Closing the handles released any lock whose unlock failed.
  fcb->DAT_LOCKED = 0;
  fcb->IDX_LOCKED = 0;
  fcb->OPEN_FLAG = 0;
  orda::free_memo(fcb);
  return ORDA_OK;
}
