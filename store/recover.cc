// Repairing a store after a program stopped in the middle of an operation:
// the data file decides, and the index is rebuilt from it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

struct Record {
  bool deleted = false;
  bool has_key = false;  // a key text ending within the key field, not empty
  // Where the record keeps its key CRC (text keys from 156 bytes, number
  // keys from 11), what it holds there; a number-key record too short for
  // it takes the CRC from the slot that names it.
  bool crc_stored = false;
  uint8_t key_len = 0;   // of a text key
  uint16_t crc = 0;
  uint16_t stored_crc = 0;
  uint32_t key_at = 0;   // where a text key starts in the data file
  uint8_t number[4] = {};  // a number key's bytes
};

class Recovery {
 public:
  Recovery(ORDA_FCB* fcb, change_report report, void* context)
      : fcb_(fcb), report_(report), context_(context), len_(uint32_t(fcb->REC_LEN)) {}

  bool run();

 private:
  void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool load();
  void read_record(uint32_t n);
  bool same_key(uint32_t a, uint32_t b) const;
  uint32_t key_hash(uint32_t n) const;
  void first_with_key(const std::vector<uint32_t>& recs, std::vector<uint32_t>* first) const;
  std::string key_text(uint32_t n) const;
  bool layout_reads_store();
  bool restore_length();
  bool settle_live_keys();
  bool mark_deleted(uint32_t n);
  bool index_is_sound() const;
  std::vector<uint8_t> reachable(const std::vector<uint8_t>& index, uint16_t size) const;
  bool build(std::vector<uint8_t>* index, uint16_t size, const std::vector<uint32_t>& order) const;
  std::vector<uint32_t> entries() const;
  bool rebuild();
  bool trim_index();
  bool correct_stored_crcs();
  bool swap_in(const std::vector<uint8_t>& index);
  // A file service failed: its reason is the recovery's.
  static bool refused(uint16_t dos_error = dos::last_error());

  ORDA_FCB* fcb_;
  change_report report_;
  void* context_;
  uint32_t len_;
  int dat_ = -1;
  int idx_ = -1;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> old_index_;
  uint16_t old_size_ = 0;
  int32_t idx_length_ = 0;
  int32_t length_ = 0;  // the data file's, as found
  uint32_t records_ = 0;
  ORDA_FCB key_block_{};  // where read_record computes key CRCs
  std::vector<Record> recs_;
  std::vector<uint32_t> named_by_;  // the first sound old slot naming each record

 public:
  // Why run() failed: kFailIo (the reason noted with the transfer or file
  // service), kFailFull when the records do not fit an index, or
  // kFailLayout when the control block's layout does not read the store.
  int16_t reason = orda::kFailIo;
};

// Sizes an index may have: the entries of PRIME.
bool in_table(uint16_t size) {
  for (uint16_t p : PRIME) {
    if (p == size) return true;
  }
  return false;
}

// Add grows an index once its record count passes three quarters of it.
uint32_t threshold(uint16_t size) { return (3u * size) >> 2; }

void Recovery::say(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (report_ != nullptr) report_(line, context_);
}

void Recovery::read_record(uint32_t n) {
  Record& r = recs_[n];
  const uint8_t* rec = data_.data() + n * len_;
  // Fields that a short record does not reach read as zeros.
  auto field16 = [&](uint32_t at) { return at + 2 <= len_ ? le::get16(rec + at) : uint16_t(0); };
  r.deleted = rec[ORDA_REC_DELETED] != 0;
  if (fcb_->KEY_TYPE != 0) {
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t at = uint32_t(fcb_->KEY_OFFSET) + i;
      r.number[i] = at < len_ ? rec[at] : 0;
    }
    r.crc_stored = len_ >= uint32_t(ORDA_NUM_CRC + 2);
    r.has_key = r.crc_stored;
    r.crc = r.stored_crc = field16(ORDA_NUM_CRC);
    return;
  }
  r.crc_stored = len_ >= uint32_t(ORDA_REC_CRC + 2);
  r.stored_crc = field16(ORDA_REC_CRC);
  int32_t room = int32_t(len_) - fcb_->KEY_OFFSET;
  if (room > ORDA_KEY_SIZE) room = ORDA_KEY_SIZE;
  if (room < 0) room = 0;
  const uint8_t* text = rec + fcb_->KEY_OFFSET;
  const void* end = std::memchr(text, 0, size_t(room));
  const int32_t i = end == nullptr ? room : int32_t(static_cast<const uint8_t*>(end) - text);
  r.has_key = i < room && i > 0;
  if (!r.has_key) return;
  r.key_at = n * len_ + uint32_t(fcb_->KEY_OFFSET);
  r.key_len = uint8_t(i);
  std::memcpy(key_block_.KEY, text, size_t(i));
  key_block_.KEY[i] = '\0';
  r.crc = CRC_CALC(&key_block_);
}

// Keys compare as the store compares them: text without regard to the
// case of ASCII letters, number keys byte for byte; the hash follows.
uint32_t Recovery::key_hash(uint32_t n) const {
  const Record& r = recs_[n];
  uint32_t h = 2166136261u;  // FNV-1a
  if (fcb_->KEY_TYPE != 0) {
    for (uint8_t b : r.number) h = (h ^ b) * 16777619u;
    return h;
  }
  for (uint32_t i = 0; i < r.key_len; ++i) h = (h ^ ascii_upper(data_[r.key_at + i])) * 16777619u;
  return h;
}

// For each record of `recs`, the first of them with its key, in
// (*first)[n]: one pass through an open-addressed table, twice as large as
// the list, of record numbers with their keys' hashes.
void Recovery::first_with_key(const std::vector<uint32_t>& recs, std::vector<uint32_t>* first) const {
  size_t size = 16;
  while (size < recs.size() * 2) size *= 2;
  std::vector<std::pair<uint32_t, uint32_t>> table(size, {0, 0});  // (record, hash)
  for (uint32_t n : recs) {
    const uint32_t h = key_hash(n);
    size_t at = h & (size - 1);
    while (table[at].first != 0 && (table[at].second != h || !same_key(table[at].first, n))) at = (at + 1) & (size - 1);
    if (table[at].first == 0) table[at] = {n, h};
    (*first)[n] = table[at].first;
  }
}

bool Recovery::same_key(uint32_t a, uint32_t b) const {
  const Record& x = recs_[a];
  const Record& y = recs_[b];
  if (fcb_->KEY_TYPE != 0) return std::memcmp(x.number, y.number, 4) == 0;
  if (x.key_len != y.key_len) return false;
  for (uint32_t i = 0; i < x.key_len; ++i) {
    if (ascii_upper(data_[x.key_at + i]) != ascii_upper(data_[y.key_at + i])) return false;
  }
  return true;
}

// A text key upper-cased, for messages.
std::string Recovery::key_text(uint32_t n) const {
  std::string key(reinterpret_cast<const char*>(data_.data() + recs_[n].key_at), recs_[n].key_len);
  return ascii_upper(key);
}

bool Recovery::refused(uint16_t dos_error) {
  orda::note_io_error(dos_error);
  return false;
}

bool Recovery::load() {
  dat_ = dos::open(DAT_FILE, uint8_t(O_MODE(dos::kOpenReadWrite)));
  if (dat_ < 0) return refused();
  int32_t length = dos::length(dat_);
  if (length < 0) return refused();
  length_ = length;
  // Sized from the file: the records, and a header's room when the file is
  // shorter than that.
  data_.resize(std::max(size_t(length), size_t(len_)), 0);
  if (!orda::read_at(int16_t(dat_), 0, data_.data(), length)) return false;
  records_ = uint32_t(length) < len_ ? 0 : uint32_t(length) / len_ - 1;
  if (records_ > 0xFFFF) {
    // Beyond what 16-bit record numbers can name.
    reason = orda::kFailFull;
    return false;
  }

  idx_ = dos::open(IDX_FILE, uint8_t(O_MODE(dos::kOpenReadWrite)));
  // Only a missing index is rebuilt from nothing; one that is there but
  // cannot be opened is not replaced behind the reason why.
  if (idx_ < 0 && dos::last_error() != dos::kErrFileNotFound) return refused();
  if (idx_ >= 0) {
    idx_length_ = dos::length(idx_);
    if (idx_length_ < 0) return refused();
    old_size_ = orda::table_size(idx_length_);
    if (old_size_ != 0) {
      old_index_.resize(size_t(old_size_ + 1) * ORDA_SLOT_SIZE);
      if (!orda::read_at(int16_t(idx_), 0, old_index_.data(), int32_t(old_index_.size()))) return false;
    }
  }
  recs_.assign(records_ + 1, Record{});
  for (uint32_t n = 1; n <= records_; ++n) read_record(n);
  return true;
}

// A record cut short by a full disk or a crash is no record; a data file
// without its whole header gets one of zeros, as create writes it.
bool Recovery::restore_length() {
  uint32_t whole = uint32_t(length_) / len_ * len_;
  if (whole < len_) whole = len_;
  if (whole == uint32_t(length_)) return true;
  if (uint32_t(length_) > whole) {
    say("cut a torn record of %u bytes from the end of the data file", unsigned(uint32_t(length_) - whole));
  } else {
    say("wrote the missing header record of the data file");
    if (!orda::write_at(int16_t(dat_), 0, data_.data(), int32_t(whole))) return false;
  }
  data_.resize(whole);
  if (dos::seek(dat_, int32_t(whole), dos::kSeekSet) < 0 || dos::write(dat_, nullptr, 0) != 0) return refused();
  return true;
}

// Whether the control block's layout reads the store, before anything is
// changed by it: a store read with another record length or key than its
// own would be "repaired" into a wreck. It does when the data file is at
// least one record long; at least half of the index's entries name a
// record that holds their key CRC and deleted mark, no two of them a live
// record of one key; the data file holds whole records, or some entry
// whose record keeps its key CRC vouches for its length; and the live records that have no key of their
// own (none, an earlier record's, or a short number-key record that no
// such entry names) are not more than those the entries name.
bool Recovery::layout_reads_store() {
  // The last record may be one whose bytes a power cut kept from the disk,
  // and the one after it one that never reached it: neither they nor an
  // entry naming them are held against the layout.
  const uint32_t spared = records_;
  uint32_t entries = 0, fitting = 0, verified = 0;
  std::vector<uint8_t> named(records_ + 1, 0);
  std::vector<uint32_t> named_live;
  for (uint32_t j = 1; j <= old_size_; ++j) {
    const uint8_t* slot = &old_index_[j * ORDA_SLOT_SIZE];
    const uint16_t n = le::get16(slot + ORDA_SLOT_REC_NO);
    if (n == 0 || slot[ORDA_SLOT_RECLAIMED] != 0 || n == spared || n == records_ + 1) continue;
    ++entries;
    if (n > records_) continue;
    const Record& r = recs_[n];
    const uint16_t crc = le::get16(slot + ORDA_SLOT_CRC);
    if ((slot[ORDA_SLOT_DELETED] != 0) != r.deleted) continue;
    if (fcb_->KEY_TYPE == 0 ? !r.has_key || r.crc != crc : r.crc_stored && r.stored_crc != crc) continue;
    ++fitting;
    verified += fcb_->KEY_TYPE == 0 || r.crc_stored ? 1 : 0;
    if (!r.deleted && named[n] == 0) named_live.push_back(n);
    named[n] = 1;
  }
  std::vector<uint32_t> keyed;
  uint32_t unusable = 0, named_records = 0;
  for (uint32_t n = 1; n <= records_; ++n) {
    const Record& r = recs_[n];
    if (r.deleted) continue;
    named_records += named[n];
    const bool own_key = fcb_->KEY_TYPE == 0 ? r.has_key : r.crc_stored || named[n] != 0;
    if (own_key) {
      keyed.push_back(n);
    } else if (n != spared) {
      ++unusable;
    }
  }
  std::vector<uint32_t> first(records_ + 1, 0);
  first_with_key(keyed, &first);
  for (uint32_t n : keyed) {
    if (first[n] != n && n != spared) ++unusable;
  }
  // Entries naming live records of one key: only the first reads its record.
  std::vector<uint8_t> key_named(records_ + 1, 0);
  for (uint32_t n : named_live) {
    if (key_named[first[n]]++ != 0) --fitting;
  }
  const bool reads = (length_ == 0 || uint32_t(length_) >= len_) && fitting * 2 >= entries &&
                     (uint32_t(length_) % len_ == 0 || verified > 0) && unusable <= named_records;
  if (!reads) reason = orda::kFailLayout;
  return reads;
}

// Of two live records with one key, the one the index named stays live
// (else the first); the other is marked deleted, as is a live record
// without a key of its own. One sort of the keyed records finds the
// pairs; the records are then settled in their order.
bool Recovery::settle_live_keys() {
  std::vector<uint32_t> keyed;
  for (uint32_t n = 1; n <= records_; ++n) {
    if (!recs_[n].deleted && recs_[n].has_key) keyed.push_back(n);
  }
  std::vector<uint32_t> first(records_ + 1, 0);
  first_with_key(keyed, &first);
  // The record that holds each key so far, under the key's first record.
  std::vector<uint32_t> holder(records_ + 1, 0);
  for (uint32_t n = 1; n <= records_; ++n) {
    Record& r = recs_[n];
    if (r.deleted) continue;
    if (!r.has_key && fcb_->KEY_TYPE != 0) {
      say("record %u: marked deleted, no slot holds its key CRC", unsigned(n));
      if (!mark_deleted(n)) return false;
      continue;
    }
    if (!r.has_key) {
      say("record %u: marked deleted, its key is empty or has no end", unsigned(n));
      if (!mark_deleted(n)) return false;
      continue;
    }
    uint32_t& kept = holder[first[n]];
    if (kept == 0) {
      kept = n;
      continue;
    }
    uint32_t drop = n;
    if (named_by_[kept] == 0 && named_by_[n] != 0) std::swap(kept, drop);
    say("record %u: marked deleted, record %u holds its key %s", unsigned(drop), unsigned(kept),
        fcb_->KEY_TYPE == 0 ? key_text(drop).c_str() : "(number key)");
    if (!mark_deleted(drop)) return false;
  }
  return true;
}

bool Recovery::mark_deleted(uint32_t n) {
  recs_[n].deleted = true;
  data_[n * len_ + ORDA_REC_DELETED] = 1;
  return orda::write_at(int16_t(dat_), int32_t(n * len_), &data_[n * len_], 1);
}

// Which slots of the index a search for their own CRC reaches: a search
// walks the CRC's probe path from its first slot and stops at an empty one.
// One walk per CRC, ended once it has met every slot of that CRC, so that a
// table whose slots share one CRC costs one walk, not one per slot.
std::vector<uint8_t> Recovery::reachable(const std::vector<uint8_t>& index, uint16_t size) const {
  std::vector<uint8_t> reached(size_t(size) + 1, 0);
  std::vector<uint32_t> left(65536, 0);
  for (uint32_t j = 1; j <= size; ++j) {
    if (le::get16(&index[j * ORDA_SLOT_SIZE + ORDA_SLOT_REC_NO]) != 0) {
      ++left[le::get16(&index[j * ORDA_SLOT_SIZE + ORDA_SLOT_CRC])];
    }
  }
  HASH_MAX = size;
  for (uint32_t crc = 0; crc < 65536; ++crc) {
    if (left[crc] == 0) continue;
    HASH_CRC = uint16_t(crc);
    START_HASH();
    for (uint32_t probes = 1; probes <= size; ++probes) {
      const uint32_t at = uint32_t(HASH_VALUE) + 1;
      const uint8_t* slot = &index[at * ORDA_SLOT_SIZE];
      if (le::get16(slot + ORDA_SLOT_REC_NO) == 0) break;
      if (le::get16(slot + ORDA_SLOT_CRC) == crc && reached[at] == 0) {
        reached[at] = 1;
        if (--left[crc] == 0) break;
      }
      if (NEXT_HASH() == 0) break;
    }
  }
  return reached;
}

// The old index as it stands has a size of the table, names every live
// record once, from a slot a search reaches, with the record's state and
// key CRC, and names nothing else that owns a record; REC_COUNT counts the
// data file's records.
bool Recovery::index_is_sound() const {
  if (!in_table(old_size_) || le::get16(&old_index_[2]) != records_) return false;
  for (size_t i = 0; i < ORDA_SLOT_SIZE; ++i) {
    if ((i < 2 || i > 3) && old_index_[i] != 0) return false;
  }
  std::vector<uint8_t> seen(records_ + 1, 0);
  const std::vector<uint8_t> reached = reachable(old_index_, old_size_);
  for (uint32_t j = 1; j <= old_size_; ++j) {
    const uint8_t* slot = &old_index_[j * ORDA_SLOT_SIZE];
    uint16_t n = le::get16(slot + ORDA_SLOT_REC_NO);
    if (n == 0 || slot[ORDA_SLOT_RECLAIMED] != 0) continue;
    if (n > records_ || seen[n] != 0) return false;
    seen[n] = 1;
    const Record& r = recs_[n];
    if (!r.has_key || r.crc != le::get16(slot + ORDA_SLOT_CRC)) return false;
    if ((slot[ORDA_SLOT_DELETED] != 0) != r.deleted) return false;
    if (reached[j] == 0) return false;
  }
  for (uint32_t n = 1; n <= records_; ++n) {
    if (!recs_[n].deleted && seen[n] == 0) return false;
  }
  return true;
}

// Every record that keeps a slot: the live ones, and the deleted ones that
// a slot of the old index still named (they can be undeleted). In the old
// index's slot order, then by record number, so that entries keep their
// relative order along shared paths.
std::vector<uint32_t> Recovery::entries() const {
  std::vector<uint32_t> order;
  std::vector<uint8_t> queued(records_ + 1, 0);
  for (uint32_t j = 1; j <= old_size_; ++j) {
    uint16_t n = le::get16(&old_index_[j * ORDA_SLOT_SIZE + ORDA_SLOT_REC_NO]);
    if (n != 0 && n <= records_ && named_by_[n] == j && queued[n] == 0 && recs_[n].has_key) {
      queued[n] = 1;
      order.push_back(n);
    }
  }
  for (uint32_t n = 1; n <= records_; ++n) {
    if (queued[n] == 0 && !recs_[n].deleted && recs_[n].has_key) order.push_back(n);
  }
  return order;
}

// Places the entries along their probe paths in an index of size slots.
// False when they do not fit.
bool Recovery::build(std::vector<uint8_t>* index, uint16_t size, const std::vector<uint32_t>& order) const {
  index->assign(size_t(size + 1) * ORDA_SLOT_SIZE, 0);
  le::put16(index->data() + 2, uint16_t(records_));
  HASH_MAX = size;
  PathPlacer placer(index->data());
  for (uint32_t n : order) {
    const Record& r = recs_[n];
    uint8_t* slot = placer.place(r.crc);
    if (slot == nullptr) return false;
    slot[ORDA_SLOT_DELETED] = r.deleted ? 1 : 0;
    le::put16(slot + ORDA_SLOT_CRC, r.crc);
    le::put16(slot + ORDA_SLOT_REC_NO, uint16_t(n));
  }
  return true;
}

// A new index from the data file, at a size of the table: the old size
// when it is one and holds the entries below the three-quarter load at
// which add grows an index, else the table's smallest size that does (its
// largest when none does, and a larger one when they do not fit).
bool Recovery::rebuild() {
  if (old_size_ != 0 && le::get16(&old_index_[2]) != records_) {
    say("REC_COUNT %u corrected to %u", unsigned(le::get16(&old_index_[2])), unsigned(records_));
  }
  const std::vector<uint32_t> order = entries();
  uint16_t size = 0;
  if (in_table(old_size_) && order.size() <= threshold(old_size_)) size = old_size_;
  for (uint16_t p : PRIME) {
    if (size == 0 && order.size() <= threshold(p)) size = p;
  }
  if (size == 0) {
    for (uint16_t p : PRIME) size = p > size ? p : size;
  }
  std::vector<uint8_t> index;
  bool built = build(&index, size, order);
  for (uint16_t p : PRIME) {
    if (built) break;
    if (p <= size) continue;
    size = p;
    built = build(&index, size, order);
  }
  if (!built) {
    reason = orda::kFailFull;
    return false;
  }
  if (!swap_in(index)) return false;
  say("index rebuilt from the data file: %u slots", unsigned(size));
  return true;
}

// Bytes after the last whole slot are never read as one; a sound index
// loses them.
bool Recovery::trim_index() {
  const int32_t table_bytes = (int32_t(old_size_) + 1) * ORDA_SLOT_SIZE;
  if (idx_length_ == table_bytes) return true;
  say("cut %u trailing bytes from the index", unsigned(idx_length_ - table_bytes));
  if (dos::seek(idx_, table_bytes, dos::kSeekSet) < 0 || dos::write(idx_, nullptr, 0) != 0) return refused();
  return true;
}

// The key CRC that add keeps in a text-key record follows its key, in every
// record that keeps a slot.
bool Recovery::correct_stored_crcs() {
  if (fcb_->KEY_TYPE != 0) return true;
  for (uint32_t n = 1; n <= records_; ++n) {
    Record& r = recs_[n];
    if (!r.has_key || !r.crc_stored || r.stored_crc == r.crc || (r.deleted && named_by_[n] == 0)) continue;
    say("record %u: key CRC %04X corrected to %04X", unsigned(n), unsigned(r.stored_crc), unsigned(r.crc));
    r.stored_crc = r.crc;
    uint8_t* at = &data_[n * len_ + ORDA_REC_CRC];
    le::put16(at, r.crc);
    if (!orda::write_at(int16_t(dat_), int32_t(n * len_ + ORDA_REC_CRC), at, 2)) return false;
  }
  return true;
}

// The rebuilt index goes in through the swap that expansion uses, so that
// the index name never lacks a complete index.
bool Recovery::swap_in(const std::vector<uint8_t>& index) {
  char ndx_path[80];
  if (!orda::store_path(fcb_, "NDX", ndx_path)) return false;
  int out = dos::create(ndx_path, 0);
  if (out < 0) return refused();
  // On the disk before its name can be: the store is sound after a power
  // cut at any point from here on.
  bool written = orda::write_at(int16_t(out), 0, index.data(), int32_t(index.size()));
  if (written && commit_file(int16_t(out)) != 0) written = refused();
  if (dos::close(out) != 0 && written) written = refused();
  if (!written) {
    dos::unlink(ndx_path);
    return false;
  }
  uint16_t swap_error = 0;
  if (idx_ >= 0) {
    fcb_->IDX_HANDLE = int16_t(idx_);
    swap_error = uint16_t(BACKUP_IDX(fcb_));
  } else if (dos::replace(ndx_path, IDX_FILE) != 0) {
    swap_error = dos::last_error();
  }
  if (swap_error == 0) return true;
  dos::unlink(ndx_path);
  return refused(swap_error);
}

bool Recovery::run() {
  bool loaded = load() && layout_reads_store() && restore_length();
  if (loaded) {
    // The first sound slot of the old index for each record decides which
    // of two live records with one key stays live.
    named_by_.assign(records_ + 1, 0);
    for (uint32_t j = 1; j <= old_size_; ++j) {
      const uint8_t* slot = &old_index_[j * ORDA_SLOT_SIZE];
      uint16_t n = le::get16(slot + ORDA_SLOT_REC_NO);
      if (n == 0 || n > records_ || slot[ORDA_SLOT_RECLAIMED] != 0 || named_by_[n] != 0) continue;
      Record& r = recs_[n];
      if (fcb_->KEY_TYPE != 0 && !r.crc_stored) {
        r.has_key = true;
        r.crc = le::get16(slot + ORDA_SLOT_CRC);
      }
      if (!r.has_key || r.crc != le::get16(slot + ORDA_SLOT_CRC)) continue;
      named_by_[n] = j;
    }
    loaded = settle_live_keys();
  }
  if (loaded) loaded = correct_stored_crcs();
  bool sound = loaded && index_is_sound();
  if (sound) {
    sound = trim_index();
  } else if (loaded) {
    sound = rebuild();
  }
  // The records marked deleted, a torn record cut off and an index's
  // trailing bytes, on the disk.
  if (sound && dat_ >= 0 && commit_file(int16_t(dat_)) != 0) sound = refused();
  if (sound && idx_ >= 0 && commit_file(int16_t(idx_)) != 0) sound = refused();
  if (dat_ >= 0) dos::close(dat_);
  // The swap leaves the old index's handle on the backup.
  if (fcb_->IDX_HANDLE > 0 && fcb_->IDX_HANDLE == idx_) fcb_->IDX_HANDLE = 0;
  if (idx_ >= 0) dos::close(idx_);
  return sound;
}

}  // namespace

int16_t recover_store(ORDA_FCB* fcb, change_report report, void* context) {
  orda::clear_failure(fcb);
  if (fcb->OPEN_FLAG != 0) return orda::fail(fcb, orda::kFailIo, dos::kErrSharingViolation);
  BUILD_FILENAMES(fcb);
  if (!orda::layout_fits(fcb)) return ORDA_FAIL;
  if (FEXIST(DAT_FILE) == 0) return orda::fail(fcb, orda::kFailIo, dos::kErrFileNotFound);
  Recovery recovery(fcb, report, context);
  if (!recovery.run()) {
    return recovery.reason == orda::kFailIo ? orda::fail_io(fcb, dos::kErrWriteFault) : orda::fail(fcb, recovery.reason);
  }
  // The swap's names.
  if (commit_dir(fcb->DB_PATH) != 0) return orda::fail(fcb, orda::kFailIo, dos::last_error());
  return ORDA_OK;
}

}  // namespace orda
