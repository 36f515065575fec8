// Deferred writes: an unshared store whose host rebuilds it whole, and keeps
// the set it replaces until the new one is complete, may have its writes
// held in memory and written in large blocks. Every index and data write of
// the operations comes here, to be held or written through to the files
// and taken into the image.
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

}  // namespace

ORDA_MEMO* use_memo(ORDA_FCB* fcb) {
  if (fcb->LAN_FLAG != 0) {
    // Other programs may change a shared store between any two operations,
    // and may shorten its files: nothing of it stays mapped.
    unmap_files(fcb);
    drop_memo(fcb);
    return nullptr;
  }
  if (ORDA_MEMO* m = current_image(fcb)) return m;
  // What it holds back goes out before the files are read again, and the
  // key marks of what it wrote are forgotten.
  if (memo(fcb) != nullptr) flush_deferred(fcb);
  if (fcb->MEMO != nullptr) forget_marks(fcb->MEMO);
  return load_image(fcb);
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
  drop_image(fcb);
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
  // A write that may have moved only part of its bytes, or one the image
  // cannot follow, and the files are read again.
  if (m != nullptr && (!written || !index_written(m, pos, buf, count))) drop_memo(fcb);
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
  data_written(m, pos, count);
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

int16_t defer_writes(ORDA_FCB* fcb) {
  clear_failure(fcb);
  if (fcb->OPEN_FLAG == 0) return fail(fcb, kFailNotOpen);
  // Stations sharing a store must see every write under the locks.
  if (fcb->LAN_FLAG != 0) return fail(fcb, kFailLock);
  if (fcb->MEMO == nullptr) {
    fcb->MEMO = static_cast<ORDA_MEMO*>(std::calloc(1, sizeof(ORDA_MEMO)));
    if (fcb->MEMO == nullptr) return fail(fcb, kFailIo, dos::kErrGeneralFailure);
  }
  // A mapped index is read again into memory of the memo's own, where the
  // held writes go.
  if (fcb->MEMO->mapped()) drop_memo(fcb);
  fcb->MEMO->deferred = true;
  fcb->MEMO->flush_failed = false;
  fcb->MEMO->flush_error = 0;
  return ORDA_OK;
}

int16_t flush_writes(ORDA_FCB* fcb) {
  clear_failure(fcb);
  if (fcb->OPEN_FLAG == 0) return fail(fcb, kFailNotOpen);
  if (!flush_deferred(fcb)) return fail(fcb, kFailIo, fcb->MEMO->flush_error);
  return ORDA_OK;
}

}  // namespace orda
