// The image an unshared store keeps of its files between operations: the
// index bytes (a copy, or the index file shared into memory) and the files'
// lengths, loaded when the files changed behind it and kept equal to them
// after every write of the library's own.
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/file_cache.h"
#include "store/internal.h"

namespace orda {

namespace {

// A probe never reaches past the slot of the largest 16-bit table size, so
// no more of a (damaged, overlong) index is ever read as slots.
constexpr int32_t kImageBytes = (65535 + 1) * ORDA_SLOT_SIZE;

// Makes the memo's own index memory count bytes long and the index; false
// when memory runs out.
bool reserve(ORDA_MEMO* m, int32_t count) {
  auto* grown = static_cast<uint8_t*>(std::realloc(m->copy, size_t(count > 0 ? count : 1)));
  if (grown == nullptr) return false;
  m->copy = grown;
  m->index = grown;
  return true;
}

// Takes the index file open as handle, count bytes long, as the memo's
// index where the host maps it; its own memory is then given back. Not
// while writes are deferred: they hold the index in memory of its own and
// write it in blocks.
bool map_index(ORDA_MEMO* m, int16_t handle, int32_t count) {
  if (m->deferred) return false;
  int32_t length = 0;
  const uint8_t* view = dos::map(handle, true, &length);
  if (view == nullptr || length != count) return false;
  std::free(m->copy);
  m->copy = nullptr;
  m->index = view;
  return true;
}

}  // namespace

ORDA_MEMO* current_image(ORDA_FCB* fcb) {
  ORDA_MEMO* m = memo(fcb);
  if (m == nullptr) return nullptr;
  if (m->counts_seen && m->all_writes == dos::writes_made()) return m;
  // Any write since the last one of its own, or a count that cannot be
  // had, and the files are read again.
  int64_t idx_writes = dos::write_count(fcb->IDX_HANDLE);
  int64_t dat_writes = dos::write_count(fcb->DAT_HANDLE);
  if (idx_writes < 0 || dat_writes < 0 || idx_writes != m->idx_writes || dat_writes != m->dat_writes) {
    return nullptr;
  }
  m->all_writes = dos::writes_made();
  m->counts_seen = true;
  return m;
}

ORDA_MEMO* load_image(ORDA_FCB* fcb) {
  if (fcb->MEMO == nullptr) {
    fcb->MEMO = static_cast<ORDA_MEMO*>(std::calloc(1, sizeof(ORDA_MEMO)));
    if (fcb->MEMO == nullptr) return nullptr;
  }
  ORDA_MEMO* m = fcb->MEMO;
  m->ready = false;
  m->counts_seen = false;
  // A mapping may belong to a handle that is gone.
  if (m->mapped()) forget_mapped_index(fcb);
  if (fcb->IDX_HANDLE <= 0) return nullptr;
  int32_t idx_length = dos::length(fcb->IDX_HANDLE);
  int32_t dat_length = dos::length(fcb->DAT_HANDLE);
  if (idx_length < 0 || dat_length < 0) return nullptr;
  int32_t bytes = idx_length < kImageBytes ? idx_length : kImageBytes;
  if (!map_index(m, fcb->IDX_HANDLE, idx_length) &&
      (!reserve(m, bytes) || !read_at(fcb->IDX_HANDLE, 0, m->copy, bytes))) {
    return nullptr;
  }
  // Records read on key matches come from memory too; appends stay writes.
  int32_t mapped_data = 0;
  dos::map(fcb->DAT_HANDLE, false, &mapped_data);
  m->idx_writes = dos::write_count(fcb->IDX_HANDLE);
  m->dat_writes = dos::write_count(fcb->DAT_HANDLE);
  if (m->idx_writes < 0 || m->dat_writes < 0) return nullptr;
  m->all_writes = dos::writes_made();
  m->counts_seen = true;
  m->index_bytes = bytes;
  m->idx_length = idx_length;
  m->dat_length = dat_length;
  m->idx_handle = fcb->IDX_HANDLE;
  m->dat_handle = fcb->DAT_HANDLE;
  m->ready = true;
  return m;
}

void unmap_files(ORDA_FCB* fcb) {
  if (fcb->MEMO == nullptr) return;
  forget_mapped_index(fcb);
  dos::unmap(fcb->IDX_HANDLE);
  dos::unmap(fcb->DAT_HANDLE);
}

void drop_image(ORDA_FCB* fcb) {
  ORDA_MEMO* m = fcb->MEMO;
  if (m == nullptr) return;
  m->ready = false;
  m->counts_seen = false;
}

void forget_mapped_index(ORDA_FCB* fcb) {
  ORDA_MEMO* m = fcb->MEMO;
  if (m == nullptr || !m->mapped()) return;
  m->index = nullptr;
  m->index_bytes = 0;
  m->counts_seen = false;
}

void free_memo(ORDA_FCB* fcb) {
  if (fcb->MEMO == nullptr) return;
  std::free(fcb->MEMO->pending);
  for (uint16_t* page : fcb->MEMO->key_marks) std::free(page);
  for (uint8_t* page : fcb->MEMO->key_texts) std::free(page);
  std::free(fcb->MEMO->copy);
  std::free(fcb->MEMO);
  fcb->MEMO = nullptr;
}

int32_t index_length(ORDA_FCB* fcb) {
  if (const ORDA_MEMO* m = memo(fcb)) return m->idx_length;
  return dos::length(fcb->IDX_HANDLE);
}

int16_t read_slot_from_file(ORDA_FCB* fcb, int32_t pos, uint8_t* slot) {
  SEEKFILE(fcb->IDX_HANDLE, pos, dos::kSeekSet);
  return READFILE(fcb->IDX_HANDLE, slot, ORDA_SLOT_SIZE);
}

bool index_written(ORDA_MEMO* m, int32_t pos, const void* buf, int32_t count) {
  // Only the table itself is ever written in place; anything else is read
  // again.
  if (pos < 0 || count > m->index_bytes - pos) return false;
  if (!m->mapped()) std::memcpy(m->copy + pos, buf, size_t(count));
  m->idx_writes = dos::write_count(m->idx_handle);
  return true;
}

void data_written(ORDA_MEMO* m, int32_t pos, int32_t count) {
  if (pos + count > m->dat_length) m->dat_length = pos + count;
  m->dat_writes = dos::write_count(m->dat_handle);
}

void index_replaced(ORDA_FCB* fcb, int16_t handle, uint8_t* bytes, int32_t count) {
  ORDA_MEMO* m = fcb->MEMO;
  if (bytes == nullptr || m == nullptr || handle <= 0) {
    std::free(bytes);
    drop_image(fcb);
    return;
  }
  forget_mapped_index(fcb);
  m->counts_seen = false;
  if (map_index(m, handle, count)) {
    std::free(bytes);
  } else {
    std::free(m->copy);
    m->copy = bytes;
    m->index = bytes;
  }
  m->index_bytes = count;
  m->idx_length = count;
  m->idx_handle = handle;
  m->idx_writes = dos::write_count(handle);
}

}  // namespace orda
