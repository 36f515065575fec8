/*
 * Holds one library control block for the length of a command and turns the library's failure
 * codes into messages and status words. The constructor fills in layout, lock settings and path,
 * open() must succeed before store operations run, and the destructor closes a store still open
 * and releases the block. Failed operations leave their reason in the control block, where
 * failure() and failure_word() read it, so ask before another operation can replace it.
 * read_under_lock() wraps these steps around a callback.
 */
#include "orda/session.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos/dos.h"

using namespace orda;

namespace orda_tool {

Session::Session(const Options& options, const StorePath& path) : fcb_(ALLOCATE_FCB()), path_(path) {
  if (fcb_ == nullptr) throw std::bad_alloc();
  fcb_->REC_LEN = static_cast<int16_t>(options.layout.rec_len);
  fcb_->KEY_OFFSET = static_cast<int16_t>(options.layout.key_offset);
  fcb_->KEY_TYPE = static_cast<int16_t>(options.layout.key_type);
  fcb_->LAN_FLAG = options.lan ? 1 : 0;
  fcb_->lock_wait_ms = options.lock_wait_ms;
  // split_store_path has checked that both fit their fields.
  std::snprintf(fcb_->DB_PATH, sizeof fcb_->DB_PATH, "%s", path.dir.c_str());
  std::snprintf(fcb_->DB_NAME, sizeof fcb_->DB_NAME, "%s", path.name.c_str());
  std::memset(fcb_->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  std::memset(fcb_->NUM_BUF, 0, ORDA_NUM_BUF_SIZE);
}

Session::~Session() {
  if (fcb_->OPEN_FLAG) ORDA(ORDA_OP_CLOSE, fcb_);
  RELEASE_FCB(fcb_);
}

bool Session::open(std::ostream& err) {
  if (ORDA(ORDA_OP_OPEN, fcb_) == ORDA_OK) {
    // Read as it is, such a store would give every key as missing or fail
    // with a bare input/output error.
    const std::string cut =
        cut_short(host_name(), dos::length(fcb_->DAT_HANDLE), dos::length(fcb_->IDX_HANDLE), fcb_->REC_LEN);
    if (cut.empty()) return true;
    ORDA(ORDA_OP_CLOSE, fcb_);
    err << "orda: " << cut << '\n';
    return false;
  }
  // Saved first, because the probes below go through dos::resolve and may replace the last error.
  uint16_t dos_error = dos::last_error();
  // The library says only that it failed: ask the host which file and why.
  for (const char* ext : {".CTL", ".IDX"}) {
    std::string problem = open_problem(path_.file(ext), true);
    if (!problem.empty()) {
      err << "orda: " << problem << '\n';
      return false;
    }
  }
  // Reached when both files can be opened for writing now, which leaves the saved error as the
  // only explanation.
  err << "orda: cannot open store " << store_name(path_) << ": " << dos::reason(dos_error) << '\n';
  return false;
}

std::string Session::host_name() const { return store_name(path_); }

std::string Session::failure(const char* verb) const {
  std::string why;
  switch (fcb_->fail_reason) {
    case orda::kFailDuplicate:
      why = "a live record has the key";
      break;
    case orda::kFailFull:
      why = "the store is full (no index slot or record number left for the key)";
      break;
    case orda::kFailIo:
      why = dos::reason(fcb_->fail_dos_error);
      break;
    case orda::kFailLock:
      why = "locked by another program";
      break;
    case orda::kFailNotOpen:
      why = "the store is not open";
      break;
    default:
      why = "the store refused the request";
  }
  return std::string("cannot ") + verb + " " + host_name() + ": " + why;
}

namespace {

const char* dos_error_word(uint16_t dos_error) {
  switch (dos_error) {
    case dos::kErrDiskFull:
      return "disk-full";
    case dos::kErrSharingViolation:
    case dos::kErrLockViolation:
      return "locked";
    case dos::kErrAccessDenied:
      return "denied";
    default:
      return "io";
  }
}

}  // namespace

const char* failure_word(const ORDA_FCB* fcb) {
  switch (fcb->fail_reason) {
    case orda::kFailNone:
    case orda::kFailDuplicate:
      return nullptr;
    case orda::kFailFull:
      return "full";
    case orda::kFailLock:
      return "locked";
    case orda::kFailIo:
      return dos_error_word(fcb->fail_dos_error);
    // Reasons without a case, such as kFailNotOpen, count as io; only kFailIo consults the DOS
    // error for a finer word.
    default:
      return "io";
  }
}

const char* swap_word(uint16_t swap_error) {
  if (swap_error == 0) return nullptr;
  // swap_error carries either this code or a DOS error, so this code has to be caught before the
  // DOS mapping.
  if (swap_error == orda::kSwapNoRoom) return "full";
  return dos_error_word(swap_error);
}

bool Session::set_key(const std::string& key) {
  if (key.size() >= sizeof fcb_->KEY) return false;
  // Clearing the whole field removes the tail of a longer earlier key and supplies the NUL that
  // the size test leaves room for.
  std::memset(fcb_->KEY, 0, sizeof fcb_->KEY);
  std::memcpy(fcb_->KEY, key.data(), key.size());
  return true;
}

uint8_t* Session::record_buffer() const { return fcb_->KEY_TYPE == 1 ? fcb_->NUM_BUF : fcb_->REC_BUF; }

std::string cut_short(const std::string& store, int64_t ctl_bytes, int64_t idx_bytes, int rec_len) {
  std::string what;
  // A negative length passes its test, and a short data file hides a short index. With 112-byte
  // records, 111 bytes fail here and 112 go on to the index test, where 6-byte slots let 3018
  // bytes pass and 3020 fail with 2 left over.
  if (ctl_bytes >= 0 && ctl_bytes < rec_len) {
    what = "its data file holds " + std::to_string(ctl_bytes) + " bytes, less than its " + std::to_string(rec_len) +
           "-byte header record";
  } else if (idx_bytes >= 0 && (idx_bytes < 2 * ORDA_SLOT_SIZE || idx_bytes % ORDA_SLOT_SIZE != 0)) {
    what = "its index holds " + std::to_string(idx_bytes) + " bytes, not a whole table of " +
           std::to_string(ORDA_SLOT_SIZE) + "-byte slots";
  } else {
    return "";
  }
  return "store " + store + " is cut short: " + what +
         " (as a create or index swap stopped by a power cut leaves it);"
         " orda recover, with the same layout options, repairs it from the data file";
}

bool read_under_lock(const Options& options, const StorePath& path, const std::function<bool()>& read,
                     std::ostream& err) {
  // Without --lan no session is opened, so the length check in open() does not run either.
  if (!options.lan) return read();
  Session s(options, path);
  if (!s.open(err)) return false;
  if (LOCK_DAT(s.fcb(), 0, s.rec_len()) != 0) {
    err << "orda: store " << store_name(path) << " stays locked by another program\n";
    return false;
  }
  // The result is kept so that the unlock comes before both the return and the destructor's close.
  bool ok = read();
  UNLOCK_DAT(s.fcb());
  return ok;
}

}  // namespace orda_tool
