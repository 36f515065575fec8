// The memory an unshared store keeps of its files between operations, and
// the index and data transfers that go through it.
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/file_cache.h"
#include "store/internal.h"

namespace orda {

namespace {

// Data that deferred writes hold before one write to the file: a whole
// number of records of any length up to the largest. Small enough to stay
// in the processor's cache: fresh pages cost more than the writes saved.
constexpr int32_t kPendingBytes = 256 * ORDA_MAX_REC_LEN;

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

ORDA_MEMO* use_memo(ORDA_FCB* fcb) {
  if (fcb->LAN_FLAG != 0) {
    // Other programs may change a shared store between any two operations,
    // and may shorten its files: nothing of it stays mapped.
    if (fcb->MEMO != nullptr) {
      forget_mapped_index(fcb);
      dos::unmap(fcb->IDX_HANDLE);
      dos::unmap(fcb->DAT_HANDLE);
    }
    drop_memo(fcb);
    return nullptr;
  }
  if (ORDA_MEMO* m = memo(fcb)) {
    if (m->counts_seen && m->all_writes == dos::writes_made()) return m;
    // Any write since the last one of its own, or a count that cannot be
    // had, and the files are read again.
    int64_t idx_writes = dos::write_count(fcb->IDX_HANDLE);
    int64_t dat_writes = dos::write_count(fcb->DAT_HANDLE);
    if (idx_writes >= 0 && dat_writes >= 0 && idx_writes == m->idx_writes &&
        dat_writes == m->dat_writes) {
      m->all_writes = dos::writes_made();
      m->counts_seen = true;
      return m;
    }
    // What it holds back goes out before the files are read again.
    flush_deferred(fcb);
  }
  if (fcb->MEMO == nullptr) {
    fcb->MEMO = static_cast<ORDA_MEMO*>(std::calloc(1, sizeof(ORDA_MEMO)));
    if (fcb->MEMO == nullptr) return nullptr;
  }
  ORDA_MEMO* m = fcb->MEMO;
  m->ready = false;
  m->counts_seen = false;
  forget_marks(m);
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

void drop_memo(ORDA_FCB* fcb) {
  ORDA_MEMO* m = fcb->MEMO;
  if (m == nullptr) return;
  if (m->pending_bytes > 0 || m->dirty_to > m->dirty_from) {
    // Held writes that can no longer reach the files, for the reason of
    // the transfer that failed, when one did.
    m->flush_failed = true;
    if (m->flush_error == 0) m->flush_error = noted_io_error() != 0 ? noted_io_error() : uint16_t(dos::kErrWriteFault);
  }
  m->pending_bytes = 0;
  m->dirty_from = m->dirty_to = 0;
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

bool write_index(ORDA_FCB* fcb, int32_t pos, const void* buf, int32_t count) {
  ORDA_MEMO* m = memo(fcb);
  // A mapped index is written through at once: its writes cost no system
  // call, and only a write to the file may change it.
  if (m != nullptr && m->deferred && !m->mapped()) {
    if (pos >= 0 && count <= m->index_bytes - pos) {
      std::memcpy(m->copy + pos, buf, size_t(count));
      if (m->dirty_to == m->dirty_from) m->dirty_from = m->dirty_to = pos;
      if (pos < m->dirty_from) m->dirty_from = pos;
      if (pos + count > m->dirty_to) m->dirty_to = pos + count;
      return true;
    }
    if (!flush_deferred(fcb)) return false;
    m = memo(fcb);
  }
  bool written = write_at(fcb->IDX_HANDLE, pos, buf, count);
  if (m == nullptr) return written;
  // Only the table itself is ever written in place; anything else (or a
  // write that may have moved only part of its bytes) is read again.
  if (!written || pos < 0 || count > m->index_bytes - pos) {
    drop_memo(fcb);
  } else {
    if (!m->mapped()) std::memcpy(m->copy + pos, buf, size_t(count));
    m->idx_writes = dos::write_count(fcb->IDX_HANDLE);
  }
  return written;
}

bool write_data(ORDA_FCB* fcb, int32_t pos, const void* buf, int32_t count) {
  ORDA_MEMO* m = memo(fcb);
  // A write that fails drops the memo, and with it these marks.
  if (m != nullptr && m->deferred) mark_records(fcb, m, pos, buf, count);
  if (m != nullptr && m->deferred && pos >= 0 && count <= kPendingBytes) {
    // Into the held data where it continues it or lies inside it; anywhere
    // else, the held data goes out first and this write starts it anew.
    const bool fits = m->pending_bytes > 0 && pos >= m->pending_pos &&
                      pos <= m->pending_pos + m->pending_bytes &&
                      pos + count - m->pending_pos <= kPendingBytes;
    if (!fits && !flush_data(fcb)) return false;
    if (m->pending == nullptr) m->pending = static_cast<uint8_t*>(std::malloc(size_t(kPendingBytes)));
    if (m->pending != nullptr) {
      if (m->pending_bytes == 0) m->pending_pos = pos;
      std::memcpy(m->pending + (pos - m->pending_pos), buf, size_t(count));
      if (pos + count - m->pending_pos > m->pending_bytes) m->pending_bytes = pos + count - m->pending_pos;
      if (pos + count > m->dat_length) m->dat_length = pos + count;
      return true;
    }
  }
  // A write deferred writes cannot hold goes out after the data they hold.
  if (m != nullptr && m->deferred && !flush_data(fcb)) return false;
  bool written = write_at(fcb->DAT_HANDLE, pos, buf, count);
  if (m == nullptr) return written;
  if (!written) {
    drop_memo(fcb);
    return false;
  }
  if (pos + count > m->dat_length) m->dat_length = pos + count;
  m->dat_writes = dos::write_count(fcb->DAT_HANDLE);
  return true;
}

int16_t read_data(ORDA_FCB* fcb, int32_t pos, uint8_t* buf, int16_t count) {
  if (ORDA_MEMO* m = memo(fcb); m != nullptr && m->pending_bytes > 0) {
    const int32_t end = m->pending_pos + m->pending_bytes;
    if (pos >= m->pending_pos && pos + count <= end) {
      std::memcpy(buf, m->pending + (pos - m->pending_pos), size_t(count));
      return count;
    }
    if (pos < end && pos + count > m->pending_pos && !flush_data(fcb)) return -1;
  }
  SEEKFILE(fcb->DAT_HANDLE, pos, dos::kSeekSet);
  return READFILE(fcb->DAT_HANDLE, buf, count);
}

namespace {

// A held write that did not reach its file: remembered for flush_writes, and
// the memo, which the files no longer match, dropped.
bool held_write_failed(ORDA_FCB* fcb) {
  ORDA_MEMO* m = fcb->MEMO;
  uint16_t why = noted_io_error();
  if (why == 0) why = dos::last_error() != 0 ? dos::last_error() : uint16_t(dos::kErrWriteFault);
  m->flush_error = why;
  note_io_error(why);
  drop_memo(fcb);
  return false;
}

// A held write that failed before fails every later flush, and the
// operation that needed it, for its own reason.
bool no_earlier_failure(const ORDA_MEMO* m) {
  if (!m->flush_failed) return true;
  note_io_error(m->flush_error);
  return false;
}

}  // namespace

bool flush_data(ORDA_FCB* fcb) {
  ORDA_MEMO* m = fcb->MEMO;
  if (m == nullptr) return true;
  if (memo(fcb) == m && m->pending_bytes > 0) {
    if (!write_at(m->dat_handle, m->pending_pos, m->pending, m->pending_bytes)) {
      return held_write_failed(fcb);
    }
    m->pending_bytes = 0;
    m->dat_writes = dos::write_count(m->dat_handle);
  }
  return no_earlier_failure(m);
}

bool flush_deferred(ORDA_FCB* fcb) {
  if (!flush_data(fcb)) return false;
  ORDA_MEMO* m = fcb->MEMO;
  if (m == nullptr) return true;
  if (memo(fcb) == m && m->dirty_to > m->dirty_from) {
    if (!write_at(m->idx_handle, m->dirty_from, m->copy + m->dirty_from,
                  m->dirty_to - m->dirty_from)) {
      return held_write_failed(fcb);
    }
    m->dirty_from = m->dirty_to = 0;
    m->idx_writes = dos::write_count(m->idx_handle);
  }
  return no_earlier_failure(m);
}

void index_replaced(ORDA_FCB* fcb, int16_t handle, uint8_t* bytes, int32_t count) {
  ORDA_MEMO* m = fcb->MEMO;
  if (bytes == nullptr || m == nullptr || handle <= 0) {
    std::free(bytes);
    drop_memo(fcb);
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
