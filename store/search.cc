// Finding a record by its key, and reading it.
#include <cstring>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

// The text key of a record copy, from byte 1 of the record.
bool text_matches(const ORDA_FCB* fcb, const uint8_t* record) {
  return orda::key_text_matches(fcb, record + 1, ORDA_REC_BUF_SIZE - 1);
}

bool id_matches(const uint8_t* bytes, uint32_t id) { return le::get32(bytes) == id; }

}  // namespace

bool key_text_matches(const ORDA_FCB* fcb, const uint8_t* text, int32_t room) {
  int32_t limit = room < ORDA_KEY_SIZE ? room : ORDA_KEY_SIZE;
  // Upper-cased a byte at a time against KEY, up to the text's end; a key
  // text with no end within the key field (a damaged record) matches
  // nothing.
  for (int32_t i = 0; i < limit; ++i) {
    const uint8_t c = ascii_upper(text[i]);
    if (char(c) != fcb->KEY[i]) return false;
    if (c == 0) return true;
  }
  return false;
}

int16_t MOV_TEST(ORDA_FCB* fcb, uint8_t* dest) {
  FARMEMMOVE(dest, DAT_REC, fcb->REC_LEN);
  return text_matches(fcb, dest) ? 1 : 0;
}

int16_t ORDA_SEARCH(ORDA_FCB* fcb, uint8_t* dest, uint8_t* slot, int16_t mode, int16_t by_id) {
  START_HASH();
  for (uint32_t probes = 1;; ++probes) {
    fcb->IDX_POS = int32_t((uint32_t(HASH_VALUE) + 1) * ORDA_SLOT_SIZE);
    int16_t got = orda::read_slot(fcb, fcb->IDX_POS, slot);
    if (got < ORDA_SLOT_SIZE || orda::slot_rec_no(slot) == 0) {
      // A slot past the end of the index ends the path like an empty one;
      // a read that failed leaves the key unknown.
      if (got < 0) orda::fail_io(fcb, dos::kErrReadFault);
      SEARCH = 0;
      return 0;
    }
    if (orda::slot_crc(slot) == HASH_CRC) {
      // A record that cannot be read in full is not compared: its bytes
      // would be those of some earlier record.
      int16_t fetched = FETCH_DAT_REC(fcb);
      if (fetched < 0) orda::fail_io(fcb, dos::kErrReadFault);
      if (fetched == fcb->REC_LEN) {
        bool match = false;
        if (mode == 0) {
          match = MOV_TEST(fcb, dest) != 0;
        } else if (fcb->KEY_TYPE == 0) {
          FARMEMMOVE(dest, DAT_REC, fcb->REC_LEN);
          match = by_id != 0 ? id_matches(dest + ORDA_REC_ID, fcb->KEY_ID) : text_matches(fcb, dest);
        } else if (fcb->KEY_TYPE == 1) {
          FARMEMMOVE(fcb->NUM_BUF, DAT_REC, fcb->REC_LEN);
          match = id_matches(fcb->NUM_BUF + ORDA_NUM_KEY, fcb->KEY_ID);
        }
        if (match) {
          // A record that could not be read on the way is no failure now.
          orda::clear_failure(fcb);
          return 1;
        }
      }
    }
    SEARCH = NEXT_HASH();
    if (probes >= HASH_MAX) SEARCH = 0;
    if (SEARCH == 0) return 0;
  }
}

int16_t ORDA_READ(ORDA_FCB* fcb, int16_t flag) {
  if (fcb->OPEN_FLAG == 0) return orda::fail(fcb, orda::kFailNotOpen);
  if (!orda::begin_keyed(fcb)) return ORDA_FAIL;
  HASH_CRC = flag == 1 ? fcb->KEY_CRC : CRC_CALC(fcb);
  int16_t result = ORDA_FAIL;
  if (ORDA_SEARCH(fcb, fcb->REC_BUF, fcb->SLOT_BUF, 1, flag) != 0) result = DAT_REC[0];
  orda::end_keyed(fcb);
  return result;
}

}  // namespace orda
