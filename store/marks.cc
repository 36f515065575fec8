// Key marks of deferred writes: a 16-bit mark of the key of each record
// written whole while writes are deferred, so that an add meeting another
// key's CRC on its path need not read that record back.
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "store/internal.h"

namespace orda {

namespace {

constexpr int32_t kPerPage = ORDA_MEMO::kMarksPerPage;
// Record numbers are 16 bits in the index.
constexpr int32_t kMarkedRecords = 65536;

// Marks are FNV-1a over the key's bytes, ASCII letters upper-cased as the
// key comparison does, folded to 16 bits; never 0, which means "not known".
constexpr uint32_t kFnvStart = 2166136261u;
uint32_t fnv_step(uint32_t h, uint8_t c) { return (h ^ c) * 16777619u; }
uint16_t fold(uint32_t h) {
  const auto mark = uint16_t(h ^ (h >> 16));
  return mark != 0 ? mark : 1;
}

// The mark of the NUL-terminated text within limit bytes, or 0 when it has
// no end there. One pass: every record an add writes is marked.
uint16_t text_mark(const uint8_t* text, int32_t limit) {
  uint32_t h = kFnvStart;
  for (int32_t i = 0; i < limit; ++i) {
    if (text[i] == 0) return fold(h);
    h = fnv_step(h, ascii_upper(text[i]));
  }
  return 0;
}

uint16_t id_mark(uint32_t id) {
  uint8_t bytes[4];
  le::put32(bytes, id);
  uint32_t h = kFnvStart;
  for (uint8_t b : bytes) h = fnv_step(h, b);
  return fold(h);
}

// The mark of the key that a comparison would find in this record (REC_LEN
// bytes), or 0 when the comparison would look past the record's end.
uint16_t record_mark(const ORDA_FCB* fcb, const uint8_t* record) {
  const int32_t room = int32_t(fcb->REC_LEN) - fcb->KEY_OFFSET;
  if (fcb->KEY_OFFSET < 0) return 0;
  if (fcb->KEY_TYPE != 0) return room >= 4 ? id_mark(le::get32(record + fcb->KEY_OFFSET)) : 0;
  return text_mark(record + fcb->KEY_OFFSET, room < ORDA_KEY_SIZE ? room : ORDA_KEY_SIZE);
}

constexpr int32_t kTextBytes = ORDA_MEMO::kKeyTextBytes;

// Keeps the key text of a record (of a text-key store) whose key ends
// within the entry; else marks the entry unknown.
void keep_text(const ORDA_FCB* fcb, uint8_t* entry, const uint8_t* record) {
  entry[kTextBytes - 1] = 0;
  if (fcb->KEY_TYPE != 0 || int32_t(fcb->REC_LEN) - fcb->KEY_OFFSET < kTextBytes - 1) return;
  const uint8_t* text = record + fcb->KEY_OFFSET;
  const void* end = std::memchr(text, 0, size_t(kTextBytes - 1));
  if (end == nullptr) return;
  std::memcpy(entry, text, size_t(static_cast<const uint8_t*>(end) - text) + 1);
  entry[kTextBytes - 1] = 1;
}

bool same_layout(const ORDA_FCB* fcb, const ORDA_MEMO* m) {
  return m->marks_rec_len == fcb->REC_LEN && m->marks_key_offset == fcb->KEY_OFFSET &&
         m->marks_key_type == fcb->KEY_TYPE;
}

}  // namespace

void forget_marks(ORDA_MEMO* m) {
  if (!m->marks_set) return;
  for (uint16_t* page : m->key_marks) {
    if (page != nullptr) std::memset(page, 0, sizeof(uint16_t) * size_t(kPerPage));
  }
  for (uint8_t* page : m->key_texts) {
    if (page != nullptr) std::memset(page, 0, size_t(kTextBytes) * size_t(kPerPage));
  }
  m->marks_set = false;
}

void mark_records(const ORDA_FCB* fcb, ORDA_MEMO* m, int32_t pos, const void* buf, int32_t count) {
  const int32_t len = fcb->REC_LEN;
  if (pos < 0 || count <= 0 || len <= 0) return;
  if (!same_layout(fcb, m)) {
    forget_marks(m);
    m->marks_rec_len = fcb->REC_LEN;
    m->marks_key_offset = fcb->KEY_OFFSET;
    m->marks_key_type = fcb->KEY_TYPE;
  }
  const auto* bytes = static_cast<const uint8_t*>(buf);
  const int64_t end = int64_t(pos) + count;
  for (int64_t rec = pos / len; rec < kMarkedRecords && rec * len < end; ++rec) {
    const int64_t start = rec * len;
    uint16_t mark = 0;
    if (start >= pos && start + len <= end) mark = record_mark(fcb, bytes + (start - pos));
    uint16_t*& page = m->key_marks[rec / kPerPage];
    if (page == nullptr && mark != 0) {
      // Without room for them, these records are read back as before.
      page = static_cast<uint16_t*>(std::calloc(size_t(kPerPage), sizeof(uint16_t)));
    }
    if (page == nullptr) continue;
    page[rec % kPerPage] = mark;
    m->marks_set = m->marks_set || mark != 0;
    uint8_t*& texts = m->key_texts[rec / kPerPage];
    if (texts == nullptr && mark != 0)
      texts = static_cast<uint8_t*>(std::calloc(size_t(kPerPage), size_t(kTextBytes)));
    if (texts == nullptr) continue;
    uint8_t* entry = texts + size_t(rec % kPerPage) * kTextBytes;
    if (mark != 0)
      keep_text(fcb, entry, bytes + (start - pos));
    else
      entry[kTextBytes - 1] = 0;
  }
}

uint16_t request_mark(const ORDA_FCB* fcb) {
  if (fcb->KEY_TYPE != 0) return id_mark(fcb->KEY_ID);
  return text_mark(reinterpret_cast<const uint8_t*>(fcb->KEY), int32_t(sizeof fcb->KEY));
}

bool other_key(const ORDA_FCB* fcb, uint16_t rec_no, uint16_t request) {
  const ORDA_MEMO* m = memo(fcb);
  if (request == 0 || m == nullptr || !m->marks_set || !same_layout(fcb, m)) return false;
  const uint16_t* page = m->key_marks[rec_no / kPerPage];
  const uint16_t mark = page != nullptr ? page[rec_no % kPerPage] : 0;
  return mark != 0 && mark != request;
}

int kept_key_matches(const ORDA_FCB* fcb, uint16_t rec_no) {
  const ORDA_MEMO* m = memo(fcb);
  if (fcb->KEY_TYPE != 0 || m == nullptr || !m->marks_set || !same_layout(fcb, m)) return -1;
  const uint8_t* texts = m->key_texts[rec_no / kPerPage];
  if (texts == nullptr) return -1;
  const uint8_t* entry = texts + size_t(rec_no % kPerPage) * kTextBytes;
  if (entry[kTextBytes - 1] == 0) return -1;
  return key_text_matches(fcb, entry, kTextBytes - 1) ? 1 : 0;
}

}  // namespace orda
