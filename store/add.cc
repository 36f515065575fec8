// Adding a record under its key.
#include "platform/dos/dos.h"
#include "store/internal.h"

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
  SEEKFILE(fcb->DAT_HANDLE, fcb->DAT_POS, dos::kSeekSet);
  return READFILE(fcb->DAT_HANDLE, DAT_REC, fcb->REC_LEN);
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

// The add proper, once begin_keyed holds the store; the caller releases
// the locks, whatever the outcome.
int16_t add_locked(ORDA_FCB* fcb, int16_t flag, int32_t dat_length) {
  uint16_t threshold = uint16_t((3u * HASH_MAX) >> 2);

  uint8_t* slot = fcb->SLOT_BUF;
  if (!orda::read_index(fcb, 0, slot, ORDA_SLOT_SIZE)) return orda::fail_io(dos::kErrReadFault);
  uint16_t rec_count = le::get16(slot + 2);

  HASH_CRC = CRC_CALC(fcb);
  uint16_t reuse_rec_no = 0;
  int32_t target = 0;
  bool found_empty = false;
  START_HASH();
  for (uint32_t probes = 1;; ++probes) {
    fcb->IDX_POS = int32_t((uint32_t(HASH_VALUE) + 1) * ORDA_SLOT_SIZE);
    // Without the slot's contents the add cannot know it is not writing
    // over another key's slot.
    if (!orda::read_index(fcb, fcb->IDX_POS, slot, ORDA_SLOT_SIZE)) {
      return orda::fail_io(dos::kErrReadFault);
    }
    if (orda::slot_rec_no(slot) == 0) {
      SEARCH = 0;
      found_empty = true;
      break;
    }
    if (orda::slot_crc(slot) == HASH_CRC) {
      FETCH_DAT_REC(fcb);
      if (key_matches(fcb)) {
        if (slot[ORDA_SLOT_DELETED] == 0) return orda::fail(ORDA_FAIL_DUPLICATE);
        reuse_rec_no = orda::slot_rec_no(slot);
        target = fcb->IDX_POS;
        break;
      }
    } else if (slot[ORDA_SLOT_DELETED] != 0 && slot[ORDA_SLOT_RECLAIMED] == 0 && reuse_rec_no == 0) {
      reuse_rec_no = orda::slot_rec_no(slot);
      target = fcb->IDX_POS;
    }
    SEARCH = NEXT_HASH();
    // With 65521 slots the wrapped sequence need not come back to its
    // start; HASH_MAX probes have seen as many slots as the table holds.
    if (probes >= HASH_MAX) SEARCH = 0;
    if (SEARCH == 0) break;
  }

  int32_t offset;
  if (reuse_rec_no != 0) {
    offset = int32_t(uint32_t(reuse_rec_no) * uint32_t(fcb->REC_LEN));
  } else {
    // Every slot on the path belongs to another key: refuse rather than
    // write over one.
    if (!found_empty) return orda::fail(ORDA_FAIL_FULL);
    target = fcb->IDX_POS;
    offset = flag == 0 ? SRCH_DEL(fcb) : 0;
    if (offset == 0) {
      // Append at a record boundary, even after a torn record at the end,
      // and never as record 0, the host's header: number 0 marks an empty
      // slot.
      uint32_t len = uint32_t(fcb->REC_LEN);
      uint32_t rec_no = (uint32_t(dat_length) + len - 1) / len;
      if (rec_no == 0) rec_no = 1;
      // Record numbers are 16 bits in the index.
      if (rec_no > 0xFFFF) return orda::fail(ORDA_FAIL_FULL);
      offset = int32_t(rec_no * len);
      ++rec_count;
    }
  }

  fcb->DAT_POS = offset;
  uint8_t* record = fcb->KEY_TYPE == 0 ? fcb->REC_BUF : fcb->NUM_BUF;
  le::put16(record + (fcb->KEY_TYPE == 0 ? ORDA_REC_CRC : ORDA_NUM_CRC), HASH_CRC);
  if (!orda::write_data(fcb, fcb->DAT_POS, record, fcb->REC_LEN)) {
    return orda::fail_io(dos::kErrWriteFault);
  }

  slot[ORDA_SLOT_DELETED] = record[0];
  slot[ORDA_SLOT_RECLAIMED] = 0;
  le::put16(slot + ORDA_SLOT_CRC, HASH_CRC);
  le::put16(slot + ORDA_SLOT_REC_NO, uint16_t(uint32_t(fcb->DAT_POS) / uint32_t(fcb->REC_LEN)));
  fcb->IDX_POS = target;
  if (!orda::write_index(fcb, fcb->IDX_POS, slot, ORDA_SLOT_SIZE)) {
    return orda::fail_io(dos::kErrWriteFault);
  }

  FARMEMSET(slot, 0, ORDA_SLOT_SIZE);
  le::put16(slot + 2, rec_count);
  if (!orda::write_index(fcb, 0, slot, ORDA_SLOT_SIZE)) return orda::fail_io(dos::kErrWriteFault);

  if (rec_count > threshold) IDX_EXPAND(fcb);
  return ORDA_OK;
}

}  // namespace

int16_t ORDA_ADD(ORDA_FCB* fcb, int16_t flag) {
  if (fcb->OPEN_FLAG == 0) return orda::fail(ORDA_FAIL_NOT_OPEN);
  int32_t dat_length = 0;
  if (!orda::begin_keyed(fcb, &dat_length)) return ORDA_FAIL;
  int16_t result = add_locked(fcb, flag, dat_length);
  orda::end_keyed(fcb);
  return result;
}
