/*
 * Ties a library control block to the life of a Session: the constructor allocates it and fills it
 * from the options and path, and the destructor closes and releases it. The store is not opened
 * until open() is called, so a key can be set before that. read_under_lock uses a Session of its
 * own to hold the store's lock around a caller's read.
 */
#include "tools/session.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace orda_tool {

Session::Session(const Options& options, const StorePath& path) : fcb_(ALLOCATE_FCB()) {
  if (fcb_ == nullptr) throw std::bad_alloc();
  fcb_->REC_LEN = static_cast<int16_t>(options.layout.rec_len);
  fcb_->KEY_OFFSET = static_cast<int16_t>(options.layout.key_offset);
  fcb_->KEY_TYPE = static_cast<int16_t>(options.layout.key_type);
  fcb_->LAN_FLAG = options.lan ? 1 : 0;
  // split_store_path has checked that both fit their fields.
  std::snprintf(fcb_->DB_PATH, sizeof fcb_->DB_PATH, "%s", path.dir.c_str());
  std::snprintf(fcb_->DB_NAME, sizeof fcb_->DB_NAME, "%s", path.name.c_str());
  std::memset(fcb_->REC_BUF, 0, ORDA_REC_BUF_SIZE);
  std::memset(fcb_->NUM_BUF, 0, ORDA_NUM_BUF_SIZE);
}

Session::~Session() {
  // A session whose store is not open is only released.
  if (fcb_->OPEN_FLAG) ORDA(ORDA_OP_CLOSE, fcb_);
  RELEASE_FCB(fcb_);
}

bool Session::open(const std::string& store, std::ostream& err) {
  int16_t status = ORDA(ORDA_OP_OPEN, fcb_);
  if (status != ORDA_OK) {
    err << "orda: cannot open store " << store << " (status " << status << ")\n";
    return false;
  }
  return true;
}

bool Session::set_key(const std::string& key) {
  // One byte is kept for the ending NUL. Clearing the whole field keeps the tail of a longer
  // earlier key from showing after a shorter one.
  if (key.size() >= sizeof fcb_->KEY) return false;
  std::memset(fcb_->KEY, 0, sizeof fcb_->KEY);
  std::memcpy(fcb_->KEY, key.data(), key.size());
  return true;
}

uint8_t* Session::record_buffer() const { return fcb_->KEY_TYPE == 1 ? fcb_->NUM_BUF : fcb_->REC_BUF; }

bool read_under_lock(const Options& options, const StorePath& path, const std::string& store,
                     const std::function<bool()>& read, std::ostream& err) {
  // Without --lan no session is opened and nothing is locked; the read runs directly.
  if (!options.lan) return read();
  Session s(options, path);
  if (!s.open(store, err)) return false;
  if (LOCK_DAT(s.fcb(), 0, s.rec_len()) != 0) {
    err << "orda: store " << store << " stays locked by another program\n";
    return false;
  }
  bool ok = read();
  // Unlocked while the store is still open; the Session closes it on return.
  UNLOCK_DAT(s.fcb());
  return ok;
}

bool store_argument(const std::string& store, StorePath* path, std::ostream& err) {
  std::string error;
  if (!split_store_path(store, path, &error)) {
    err << "orda: " << error << '\n';
    return false;
  }
  return true;
}

}  // namespace orda_tool
