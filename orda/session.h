// A store opened through the library for the length of one command.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "store/orda.h"
#include "orda/options.h"
#include "orda/store_path.h"

namespace orda_tool {

class Session {
 public:
  // A control block set up from the options and the path, not yet open.
  Session(const Options& options, const StorePath& path);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  orda::ORDA_FCB* fcb() const { return fcb_; }
  const StorePath& path() const { return path_; }
  // Opens the store; false, with a message on err naming the file and the
  // reason, when it cannot be.
  bool open(std::ostream& err);
  // Puts a key into KEY; false when it is longer than 79 characters.
  bool set_key(const std::string& key);
  // The buffer records pass through: REC_BUF, or NUM_BUF for number keys.
  uint8_t* record_buffer() const;
  int rec_len() const { return fcb_->REC_LEN; }
  // The store as the host names it (its .CTL file's host path less the
  // extension), for messages.
  std::string host_name() const;
  // "cannot VERB HOST: reason" for an operation that failed for a reason
  // other than a missing or duplicate key (the control block's fail_reason).
  std::string failure(const char* verb) const;

 private:
  orda::ORDA_FCB* fcb_;
  StorePath path_;
};

// The word that names why the last operation on fcb failed, for batch's
// status lines, when it failed for a reason other than a missing or
// duplicate key (its fail_reason): "full" (no index slot or record number left),
// "disk-full", "locked" (a region lock not granted, or a region another
// program has locked), "denied" (the system refused access) or "io" (any
// other failure of a file service); nullptr when it did not fail so.
const char* failure_word(const orda::ORDA_FCB* fcb);
// The same word for an expansion or reorganisation that kept the old index
// (the control block's swap_error; nullptr for 0): "full" when an entry found no free slot.
const char* swap_word(uint16_t swap_error);

// What is wrong with a store whose files are too short to be read as one:
// a data file without its whole header record, or an index without a whole
// table of slots (what a create or an index swap leaves when the power
// failed before its files reached the disk), naming the state and the way
// out, orda recover; "" when neither. store names it (its host path).
std::string cut_short(const std::string& store, int64_t ctl_bytes, int64_t idx_bytes, int rec_len);

// Runs read(), which reads the store's files by their host paths; with
// --lan under the store's data lock, so that no other program changes them
// meanwhile. False, with a message on err, when the store cannot be opened
// or locked, or when read() fails.
bool read_under_lock(const Options& options, const StorePath& path, const std::function<bool()>& read,
                     std::ostream& err);

}  // namespace orda_tool
