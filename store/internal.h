// Helpers shared by the store's operations; not part of the library's
// interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "store/orda.h"

namespace orda {

// What the library keeps in memory of an unshared store (LAN_FLAG 0) between
// operations, so that probes and file lengths cost no host call: the bytes
// and length of the index file and the length of the data file. No other
// program works on such a store, and every change the library makes to its
// files is written to them at once and copied here only once written, so
// the memo always equals the files. Where the host offers it, the index
// bytes are the index file itself, shared into memory (dos::map): writes
// still go to the file and show there, with nothing to copy, and the data
// file is mapped for reading too. After a failed transfer the memo is
// dropped, and when any other write of this program reached the files (the
// host's header, another control block on the same store) it is read
// again.
struct ORDA_MEMO {
  bool ready;
  int16_t idx_handle;  // the handles it describes
  int16_t dat_handle;
  int64_t idx_writes;  // the files' write counts that it has seen
  int64_t dat_writes;
  // dos::writes_made() when both counts were last found current, valid
  // while counts_seen holds: with no write anywhere since, none can differ.
  uint64_t all_writes;
  bool counts_seen;
  int32_t idx_length;
  int32_t dat_length;
  // The first index_bytes bytes of the index file: copy, memory of its own,
  // or idx_handle's mapping of the file (mapped(); copy is then null).
  const uint8_t* index;
  uint8_t* copy;
  int32_t index_bytes;
  bool mapped() const { return index != copy; }
  // Deferred writes (defer_writes): index bytes [dirty_from, dirty_to)
  // changed here only, and pending_bytes of data for the data file at
  // pending_pos, in a buffer of its own. A flush that failed (or held
  // writes that had to be given up) is remembered until flush_writes reports
  // it.
  bool deferred;
  bool flush_failed;
  uint16_t flush_error;
  int32_t dirty_from, dirty_to;
  uint8_t* pending;
  int32_t pending_pos, pending_bytes;
  // Deferred writes also keep a 16-bit mark of the key of each record they
  // wrote whole (0: not known), so that an add meeting another key's CRC on
  // its path need not read that record back to tell the keys apart. By
  // record number, in pages of kMarksPerPage taken as records come (fresh
  // memory is dear). The marks hold for the record layout they were made
  // with, and are forgotten whenever the files are read again.
  static constexpr int32_t kMarksPerPage = 2048;
  uint16_t* key_marks[65536 / kMarksPerPage];
  // Beside each mark, the key text itself when it is short (kKeyTextBytes
  // with its end and a last byte that says it is known), so that an add
  // meeting its own key on its path (a duplicate) need not read the record
  // back either.
  static constexpr int32_t kKeyTextBytes = 16;
  uint8_t* key_texts[65536 / kMarksPerPage];
  bool marks_set;
  int16_t marks_rec_len, marks_key_offset, marks_key_type;
};

// Slot fields.
inline uint16_t slot_rec_no(const uint8_t* slot) { return le::get16(slot + ORDA_SLOT_REC_NO); }
inline uint16_t slot_crc(const uint8_t* slot) { return le::get16(slot + ORDA_SLOT_CRC); }

// The largest index: 65521 slots and the header.
constexpr int32_t kMaxIndexBytes = (65521 + 1) * ORDA_SLOT_SIZE;
// Bytes per large transfer: a whole number of slots that fits a 16-bit count.
constexpr int16_t kBlockBytes = 5461 * ORDA_SLOT_SIZE;

// Table size of an index of the given length; 0 when the length cannot hold
// the header and one slot (or could not be measured).
uint16_t table_size(int32_t index_length);

// True when the record layout of the control block fits the buffers
// (record buffer, number buffer, DAT_REC) and the file names fit their
// 80-byte areas.
bool layout_fits(const ORDA_FCB* fcb);

// Formats DB_PATH + DB_NAME + "." + ext into out (80 bytes). False when it
// does not fit.
bool store_path(const ORDA_FCB* fcb, const char* ext, char* out);

// Makes IDX_HANDLE refer to the file now named NAME.IDX: reopens it when
// another program (or a failed swap) left the handle on a replaced file or
// without a file, and only then. Called with the data lock held. False when
// no index could be opened. idx_length, when given, receives the index's
// length when the check learnt it, else -1.
bool refresh_index(ORDA_FCB* fcb, int32_t* idx_length = nullptr);
// Releases the index lock through the present index handle, closes it and
// puts handle (-1: none yet) in its place.
void switch_index_handle(ORDA_FCB* fcb, int16_t handle);

// The memo's three jobs, one file each, calls going downwards only: held
// writes (defer.cc) over the image of the files (image.cc) and the key
// marks (marks.cc).

// The memo while it describes the store's files, else nullptr. Inline:
// every slot and record read asks.
inline ORDA_MEMO* memo(const ORDA_FCB* fcb) {
  ORDA_MEMO* m = fcb->MEMO;
  if (m == nullptr || !m->ready || fcb->LAN_FLAG != 0 || m->idx_handle != fcb->IDX_HANDLE ||
      m->dat_handle != fcb->DAT_HANDLE) {
    return nullptr;
  }
  return m;
}

// image.cc. current_image: the memo while nothing but the library's own
// writes reached the files since it was loaded, else nullptr. load_image
// reads (or maps) the files into the memo, taking its memory first;
// nullptr when it cannot. unmap_files lets go of every mapping of a store
// that others share. drop_image forgets what the memo holds (held writes
// are defer.cc's: drop_memo); free_memo also gives back its memory.
ORDA_MEMO* current_image(ORDA_FCB* fcb);
ORDA_MEMO* load_image(ORDA_FCB* fcb);
void unmap_files(ORDA_FCB* fcb);
void drop_image(ORDA_FCB* fcb);
// Lets go of a mapped index before its handle closes.
void forget_mapped_index(ORDA_FCB* fcb);
void free_memo(ORDA_FCB* fcb);
// The index file's length: from the memo, else asked; -1 on failure.
int32_t index_length(ORDA_FCB* fcb);
// Index reads: from the memo, else as read_at (read_index) or as a seek and
// a READFILE of one slot (read_slot, which returns READFILE's result).
inline bool read_index(ORDA_FCB* fcb, int32_t pos, void* buf, int32_t count);
int16_t read_slot_from_file(ORDA_FCB* fcb, int32_t pos, uint8_t* slot);
inline int16_t read_slot(ORDA_FCB* fcb, int32_t pos, uint8_t* slot) {
  const ORDA_MEMO* m = memo(fcb);
  if (m == nullptr) return read_slot_from_file(fcb, pos, slot);
  // What a read at pos gets: up to the end of the file.
  int32_t avail = pos < 0 || pos >= m->index_bytes ? 0 : m->index_bytes - pos;
  if (avail >= ORDA_SLOT_SIZE) {
    std::memcpy(slot, m->index + pos, ORDA_SLOT_SIZE);
    return ORDA_SLOT_SIZE;
  }
  std::memcpy(slot, m->index + (avail > 0 ? pos : 0), size_t(avail));
  return int16_t(avail);
}
// A write of count bytes at pos reached the index file: the image takes it
// in; false when it cannot (outside the table), and the memo must go.
bool index_written(ORDA_MEMO* m, int32_t pos, const void* buf, int32_t count);
// A write of count bytes at pos reached the data file.
void data_written(ORDA_MEMO* m, int32_t pos, int32_t count);
// A new index was swapped in and opened as handle (-1: not opened). bytes
// (malloc'd, count long, now owned by the memo, or freed when there is no
// memo to keep it) is its content.
void index_replaced(ORDA_FCB* fcb, int16_t handle, uint8_t* bytes, int32_t count);

// marks.cc. Key marks of deferred writes: mark_records notes the records
// that the data write of count bytes at pos covers whole (and forgets those
// it changes in part); forget_marks drops them all.
void mark_records(const ORDA_FCB* fcb, ORDA_MEMO* m, int32_t pos, const void* buf, int32_t count);
void forget_marks(ORDA_MEMO* m);
// The mark of the key of the present request (KEY, or KEY_ID for a number
// key), for other_key.
uint16_t request_mark(const ORDA_FCB* fcb);
// True only when record rec_no is sure to hold a key other than the one
// request_mark was taken of; false when that takes reading the record.
bool other_key(const ORDA_FCB* fcb, uint16_t rec_no, uint16_t request);
// Whether record rec_no holds KEY, as the comparison of the record read back
// would find: 1 or 0 from the key text kept when the record was written, -1
// when that takes reading the record.
int kept_key_matches(const ORDA_FCB* fcb, uint16_t rec_no);

// defer.cc. Once an operation holds its locks: the memo of an unshared
// store, loaded from the files (after what it held went out) when it holds
// nothing current for the present handles; nullptr for a shared store or
// when it cannot be loaded (the operation then works on the files alone).
ORDA_MEMO* use_memo(ORDA_FCB* fcb);
// Forgets what the memo holds; held writes that had not gone out make the
// next flush fail.
void drop_memo(ORDA_FCB* fcb);
// Writes to the index or the data file: held while writes are deferred,
// else as write_at, then into the memo; a failed write drops it.
bool write_index(ORDA_FCB* fcb, int32_t pos, const void* buf, int32_t count);
bool write_data(ORDA_FCB* fcb, int32_t pos, const void* buf, int32_t count);
// Data reads: from the deferred data when the bytes are there, else as a
// seek and a READFILE (whose result it returns).
int16_t read_data(ORDA_FCB* fcb, int32_t pos, uint8_t* buf, int16_t count);
// Writes the data that deferred writes hold to the data file; their index
// bytes stay held, since nothing reads the index file until flush_deferred
// (before the files are read again, an index swap, flush_writes, close).
// False when a write failed now or before (the memo is then dropped).
bool flush_data(ORDA_FCB* fcb);
// Writes what deferred writes hold to the files. False when a write failed
// now or before (the memo is then dropped).
bool flush_deferred(ORDA_FCB* fcb);

// The NUL-terminated key text at text (room bytes there may be read)
// equals KEY, which CRC_CALC has upper-cased, without regard to the case of
// ASCII letters. A text with no end within the 80-byte key field matches
// nothing.
bool key_text_matches(const ORDA_FCB* fcb, const uint8_t* text, int32_t room);

// Failure reasons, kept in the control block. clear_failure starts an
// operation with none. A transfer (READFILE, WRITEFILE, read_at, write_at)
// that moves fewer bytes than asked keeps the DOS error of why (disk full
// for a write that stopped short, read fault for a read that met the end of
// the file) until the next clear_failure. fail records reason (with
// dos_error for kFailIo) and returns ORDA_FAIL; fail_io records kFailIo
// with the error of the last failed transfer, else fallback.
// noted_io_error is that error (0: none yet).
void clear_failure(ORDA_FCB* fcb);
void note_io_error(uint16_t dos_error);
uint16_t noted_io_error();
int16_t fail(ORDA_FCB* fcb, int16_t reason, uint16_t dos_error = 0);
int16_t fail_io(ORDA_FCB* fcb, uint16_t fallback);

// Start of every keyed operation on an open store: the data lock, a current
// index handle, the index lock, HASH_MAX from the index length. On false
// nothing is held and the operation fails. dat_length, when given,
// receives the data file's length. On false the failure reason is set.
bool begin_keyed(ORDA_FCB* fcb, int32_t* dat_length = nullptr);
// Index lock, then data lock (each only when held).
void end_keyed(ORDA_FCB* fcb);

// Reads or writes count bytes at pos (any size, in large blocks). Returns
// true when every byte was moved.
bool read_at(int16_t handle, int32_t pos, void* buf, int32_t count);
bool write_at(int16_t handle, int32_t pos, const void* buf, int32_t count);

// Inline: an add reads a slot at every probe.
inline bool read_index(ORDA_FCB* fcb, int32_t pos, void* buf, int32_t count) {
  const ORDA_MEMO* m = memo(fcb);
  if (m == nullptr) return read_at(fcb->IDX_HANDLE, pos, buf, count);
  if (pos < 0 || count > m->index_bytes - pos) return false;
  std::memcpy(buf, m->index + pos, size_t(count));
  return true;
}

// swap.cc. Writes bytes (count long) as NAME.NDX and puts it in place of
// NAME.IDX through BACKUP_IDX; IDX_HANDLE is then the new index (-1 when it
// could not be opened). 0, or the DOS error of the step that failed, with
// the old index in place and open.
uint16_t swap_index(ORDA_FCB* fcb, const uint8_t* bytes, int32_t count);

// rebuild.cc. Builds a new index of new_size slots from the open index
// (header copied, every live and deleted slot placed along its probe
// sequence, reclaimed and empty slots dropped) and has swap_index put it in
// place; the memo takes it. The index lock, when held, is released before
// the old handle closes. On any failure the old index stays in place and
// open. Sets HASH_MAX (the size of the index in use afterwards); returns 0
// when the new index went in, else why not (the DOS error code of the step
// that failed, or kSwapNoRoom).
uint16_t rebuild_index(ORDA_FCB* fcb, uint16_t old_size, uint16_t new_size);

// Places entries in a new index of HASH_MAX slots (work, header included),
// each at the first empty slot of its key CRC's probe sequence, as add
// would. Slots only fill while it works, so every slot before the place of
// a CRC's last entry stays taken: the next entry of that CRC goes on from
// there, and many entries of one CRC cost one walk, not one each.
class PathPlacer {
 public:
  explicit PathPlacer(uint8_t* work);
  // The empty slot for an entry of crc (marked taken when the caller writes
  // it), or nullptr when its sequence meets none.
  uint8_t* place(uint16_t crc);

 private:
  uint8_t* work_;
  std::vector<uint32_t> probes_;  // by CRC: probes made to its last place, 0 none
  std::vector<uint16_t> last_;    // by CRC: the probe value of its last place
};

// What became of a request to grow the index.
struct Growth {
  enum Outcome { kGrown, kCannotGrow, kFailed } outcome;
  uint16_t error;  // kFailed: rebuild_index's reason; else 0
};

// expand.cc. Grows the index to the next size of PRIME (IDX_EXPAND without
// releasing the data lock): grown, cannot grow (the table is at its largest
// size, or the host's table has nothing larger), or failed with why.
Growth grow_index(ORDA_FCB* fcb);

// Commits the store's data file and index (commit_file), not its directory.
// False, with the failure reason set, when either fails.
bool commit_data_and_index(ORDA_FCB* fcb);

}  // namespace orda
