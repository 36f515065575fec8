// Adding a record under its key.
#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

constexpr int16_t kScanSlots = orda::kBlockBytes / ORDA_SLOT_SIZE;

// The key of the record in DAT_REC equals KEY (already upper-cased).
bool key_matches(const ORDA_FCB* fcb) {
  const uint8_t* key = DAT_REC + fcb->KEY_OFFSET;
  if (fcb->KEY_TYPE != 0) return le::get32(key) == fcb->KEY_ID;
  return orda::key_text_matches(fcb, key, ORDA_MAX_REC_LEN - fcb->KEY_OFFSET);
}

}  // namespace

int16_t FETCH_DAT_REC(ORDA_FCB* fcb) {
  fcb->DAT_POS = int32_t(uint32_t(orda::slot_rec_no(fcb->SLOT_BUF)) * uint32_t(fcb->REC_LEN));
  return orda::read_data(fcb, fcb->DAT_POS, DAT_REC, fcb->REC_LEN);
}

int32_t SRCH_DEL(ORDA_FCB* fcb) {
  int32_t length = orda::index_length(fcb);
  HASH_MAX = orda::table_size(length);
  uint8_t block[kScanSlots * ORDA_SLOT_SIZE];
  for (uint32_t first = 1; first <= HASH_MAX; first += kScanSlots) {
    uint32_t count = HASH_MAX - first + 1;
    if (count > uint32_t(kScanSlots)) count = kScanSlots;
    fcb->IDX_POS = int32_t(first * ORDA_SLOT_SIZE);
    if (!orda::read_index(fcb, fcb->IDX_POS, block, int32_t(count * ORDA_SLOT_SIZE))) {
      return 0;
    }
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t* slot = block + k * ORDA_SLOT_SIZE;
      if (slot[ORDA_SLOT_DELETED] == 0 || slot[ORDA_SLOT_RECLAIMED] != 0) continue;
      if (orda::slot_rec_no(slot) == 0) continue;
      slot[ORDA_SLOT_RECLAIMED] = 1;
      fcb->IDX_POS = int32_t((first + k) * ORDA_SLOT_SIZE);
      if (!orda::write_index(fcb, fcb->IDX_POS, slot, ORDA_SLOT_SIZE)) return 0;
      return int32_t(uint32_t(orda::slot_rec_no(slot)) * uint32_t(fcb->REC_LEN));
    }
  }
  return 0;
}

namespace {

// Where the key's probe path lets the add go.
struct Path {
  uint16_t reuse_rec_no = 0;  // a deleted record to take over, or 0
  int32_t target = 0;         // where the key's slot goes
  uint8_t old_slot[ORDA_SLOT_SIZE] = {};  // what that slot held
  bool found_empty = false;   // the path ended at an empty slot
};

// Walks the key's probe path for HASH_CRC. ORDA_OK with the path, or a
// failure (a duplicate, or a slot or record that could not be read).
int16_t walk_path(ORDA_FCB* fcb, Path* path) {
  uint8_t* slot = fcb->SLOT_BUF;
  *path = Path{};
  // The key's mark, taken at the first slot with its CRC (most paths have
  // none).
  int32_t request = -1;
  START_HASH();
  for (uint32_t probes = 1;; ++probes) {
    fcb->IDX_POS = int32_t((uint32_t(HASH_VALUE) + 1) * ORDA_SLOT_SIZE);
    // Without the slot's contents the add cannot know it is not writing
    // over another key's slot.
    if (!orda::read_index(fcb, fcb->IDX_POS, slot, ORDA_SLOT_SIZE)) {
      return orda::fail_io(fcb, dos::kErrReadFault);
    }
    if (orda::slot_rec_no(slot) == 0) {
      SEARCH = 0;
      path->found_empty = true;
      if (path->reuse_rec_no == 0) {
        path->target = fcb->IDX_POS;
        FARMEMMOVE(path->old_slot, slot, ORDA_SLOT_SIZE);
      }
      return ORDA_OK;
    }
    const bool same_crc = orda::slot_crc(slot) == HASH_CRC;
    if (same_crc && request < 0) request = orda::request_mark(fcb);
    if (same_crc && orda::other_key(fcb, orda::slot_rec_no(slot), uint16_t(request))) {
      // Written in this run under another key: no need to read it back.
      fcb->DAT_POS = int32_t(uint32_t(orda::slot_rec_no(slot)) * uint32_t(fcb->REC_LEN));
    } else if (same_crc) {
      // The key this run wrote there, when kept, answers without reading
      // the record back.
      int matches = orda::kept_key_matches(fcb, orda::slot_rec_no(slot));
      if (matches >= 0) {
        fcb->DAT_POS = int32_t(uint32_t(orda::slot_rec_no(slot)) * uint32_t(fcb->REC_LEN));
      } else {
        // A record that cannot be read in full might carry this very key:
        // the add cannot tell it is no duplicate.
        if (FETCH_DAT_REC(fcb) != fcb->REC_LEN) return orda::fail_io(fcb, dos::kErrReadFault);
        matches = key_matches(fcb) ? 1 : 0;
      }
      if (matches == 1) {
        if (slot[ORDA_SLOT_DELETED] == 0) return orda::fail(fcb, orda::kFailDuplicate);
        path->reuse_rec_no = orda::slot_rec_no(slot);
        path->target = fcb->IDX_POS;
        FARMEMMOVE(path->old_slot, slot, ORDA_SLOT_SIZE);
        return ORDA_OK;
      }
    } else if (slot[ORDA_SLOT_DELETED] != 0 && slot[ORDA_SLOT_RECLAIMED] == 0 &&
               path->reuse_rec_no == 0) {
      path->reuse_rec_no = orda::slot_rec_no(slot);
      path->target = fcb->IDX_POS;
      FARMEMMOVE(path->old_slot, slot, ORDA_SLOT_SIZE);
    }
    SEARCH = NEXT_HASH();
    // With 65521 slots the wrapped sequence need not come back to its
    // start; HASH_MAX probes have seen as many slots as the table holds.
    if (probes >= HASH_MAX) SEARCH = 0;
    if (SEARCH == 0) return ORDA_OK;
  }
}

// Grows the index in the middle of an add whose path has no room, and
// takes the index lock again on the grown index. ORDA_OK, or why not.
int16_t grow_for_room(ORDA_FCB* fcb) {
  orda::Growth growth = orda::grow_index(fcb);
  // A table that cannot grow any further is full.
  if (growth.outcome == orda::Growth::kCannotGrow) return orda::fail(fcb, orda::kFailFull);
  if (growth.outcome == orda::Growth::kFailed) {
    fcb->swap_error = growth.error;
    // A new index with no room for the entries is as full as the old one;
    // anything else is the error that kept the new index out.
    if (growth.error == orda::kSwapNoRoom) return orda::fail(fcb, orda::kFailFull);
    return orda::fail(fcb, orda::kFailIo, growth.error);
  }
  if (!orda::refresh_index(fcb)) return orda::fail(fcb, orda::kFailIo, dos::last_error());
  if (LOCK_IDX(fcb, 0, ORDA_SLOT_SIZE) != 0) return orda::fail(fcb, orda::kFailLock);
  orda::use_memo(fcb);
  return ORDA_OK;
}

// Sets the data file's length back to length, as it was before the add.
void cut_data(ORDA_FCB* fcb, int32_t length) {
  orda::drop_memo(fcb);
  if (SEEKFILE(fcb->DAT_HANDLE, length, dos::kSeekSet) == 0) dos::write(fcb->DAT_HANDLE, nullptr, 0);
}

// The add proper, once begin_keyed holds the store; the caller releases
// the locks, whatever the outcome.
int16_t add_locked(ORDA_FCB* fcb, int16_t flag, int32_t dat_length) {
  uint8_t* slot = fcb->SLOT_BUF;
  if (!orda::read_index(fcb, 0, slot, ORDA_SLOT_SIZE)) return orda::fail_io(fcb, dos::kErrReadFault);
  uint16_t rec_count = le::get16(slot + 2);

  uint16_t crc = CRC_CALC(fcb);
  HASH_CRC = crc;
  Path path;
  int16_t walked = walk_path(fcb, &path);
  if (walked != ORDA_OK) return walked;
  if (path.reuse_rec_no == 0 && !path.found_empty) {
    // Every slot on the path belongs to another key: rather than refuse,
    // grow the table and walk the key's path through the grown one.
    int16_t grown = grow_for_room(fcb);
    if (grown != ORDA_OK) return grown;
    HASH_CRC = crc;
    walked = walk_path(fcb, &path);
    if (walked != ORDA_OK) return walked;
    if (path.reuse_rec_no == 0 && !path.found_empty) return orda::fail(fcb, orda::kFailFull);
  }
  uint16_t threshold = uint16_t((3u * HASH_MAX) >> 2);

  bool append = false;
  int32_t claimed = 0;  // the slot whose deleted record SRCH_DEL claimed
  int32_t offset;
  if (path.reuse_rec_no != 0) {
    offset = int32_t(uint32_t(path.reuse_rec_no) * uint32_t(fcb->REC_LEN));
  } else {
    offset = flag == 0 ? SRCH_DEL(fcb) : 0;
    if (offset != 0) claimed = fcb->IDX_POS;
    if (offset == 0) {
      // Append at a record boundary, even after a torn record at the end,
      // and never as record 0, the host's header: number 0 marks an empty
      // slot.
      uint32_t len = uint32_t(fcb->REC_LEN);
      uint32_t rec_no = (uint32_t(dat_length) + len - 1) / len;
      if (rec_no == 0) rec_no = 1;
      // Record numbers are 16 bits in the index.
      if (rec_no > 0xFFFF) return orda::fail(fcb, orda::kFailFull);
      // Records 1 to REC_COUNT have been appended before: a data file that
      // ends before them has lost records that slots still name, and an
      // append would overwrite one of them.
      if (rec_no <= rec_count) return orda::fail(fcb, orda::kFailIo, dos::kErrReadFault);
      offset = int32_t(rec_no * len);
      append = true;
      ++rec_count;
    }
  }

  // A failed write leaves the files as they were before the add: the
  // record taken over gets its bytes back, an appended one is cut off, and
  // a claimed slot is given up again.
  uint8_t old_record[ORDA_MAX_REC_LEN];
  bool have_old = !append && orda::read_at(fcb->DAT_HANDLE, offset, old_record, fcb->REC_LEN);
  auto undo_record = [&] {
    if (append) {
      cut_data(fcb, dat_length);
    } else if (have_old) {
      orda::write_data(fcb, offset, old_record, fcb->REC_LEN);
    }
    uint8_t unclaim[ORDA_SLOT_SIZE];
    if (claimed != 0 && orda::read_index(fcb, claimed, unclaim, ORDA_SLOT_SIZE)) {
      unclaim[ORDA_SLOT_RECLAIMED] = 0;
      orda::write_index(fcb, claimed, unclaim, ORDA_SLOT_SIZE);
    }
  };

  fcb->DAT_POS = offset;
  uint8_t* record = fcb->KEY_TYPE == 0 ? fcb->REC_BUF : fcb->NUM_BUF;
  le::put16(record + (fcb->KEY_TYPE == 0 ? ORDA_REC_CRC : ORDA_NUM_CRC), crc);
  if (!orda::write_data(fcb, fcb->DAT_POS, record, fcb->REC_LEN)) {
    int16_t failed = orda::fail_io(fcb, dos::kErrWriteFault);
    undo_record();
    return failed;
  }

  slot[ORDA_SLOT_DELETED] = record[0];
  slot[ORDA_SLOT_RECLAIMED] = 0;
  le::put16(slot + ORDA_SLOT_CRC, crc);
  le::put16(slot + ORDA_SLOT_REC_NO, uint16_t(uint32_t(fcb->DAT_POS) / uint32_t(fcb->REC_LEN)));
  fcb->IDX_POS = path.target;
  bool indexed = orda::write_index(fcb, fcb->IDX_POS, slot, ORDA_SLOT_SIZE);
  if (indexed) {
    FARMEMSET(slot, 0, ORDA_SLOT_SIZE);
    le::put16(slot + 2, rec_count);
    indexed = orda::write_index(fcb, 0, slot, ORDA_SLOT_SIZE);
  }
  if (!indexed) {
    int16_t failed = orda::fail_io(fcb, dos::kErrWriteFault);
    orda::write_index(fcb, path.target, path.old_slot, ORDA_SLOT_SIZE);
    undo_record();
    return failed;
  }

  if (rec_count > threshold) IDX_EXPAND(fcb);
  return ORDA_OK;
}

}  // namespace

int16_t ORDA_ADD(ORDA_FCB* fcb, int16_t flag) {
  if (fcb->OPEN_FLAG == 0) return orda::fail(fcb, orda::kFailNotOpen);
  int32_t dat_length = 0;
  if (!orda::begin_keyed(fcb, &dat_length)) return ORDA_FAIL;
  int16_t result = add_locked(fcb, flag, dat_length);
  orda::end_keyed(fcb);
  return result;
}

}  // namespace orda
