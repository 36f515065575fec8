// Building a new index from the open one, at the same or a larger size, and
// having it swapped in: shared by index expansion and reorganisation.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

using Buffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

// DOS's code for a request that memory cannot meet.
constexpr uint16_t kErrNoMemory = 8;

uint16_t last_error_or(uint16_t fallback) {
  uint16_t err = dos::last_error();
  return err != 0 ? err : fallback;
}

// Places every slot of old_index that still owns a record along its probe
// sequence for HASH_MAX slots of work, in ascending order of old position.
// False when one finds no empty slot.
bool place_entries(uint8_t* work, const uint8_t* old_index, uint16_t old_size) {
  PathPlacer placer(work);
  for (uint32_t j = 1; j <= old_size; ++j) {
    const uint8_t* slot = old_index + j * ORDA_SLOT_SIZE;
    if (slot[ORDA_SLOT_RECLAIMED] != 0 || orda::slot_rec_no(slot) == 0) continue;
    uint8_t* target = placer.place(orda::slot_crc(slot));
    if (target == nullptr) return false;
    std::memcpy(target, slot, ORDA_SLOT_SIZE);
  }
  return true;
}

}  // namespace

PathPlacer::PathPlacer(uint8_t* work) : work_(work), probes_(65536, 0), last_(65536, 0) {}

uint8_t* PathPlacer::place(uint16_t crc) {
  HASH_CRC = crc;
  uint32_t probes = probes_[crc];
  if (probes == 0) {
    HASH_VALUE = uint16_t(HASH_CRC % HASH_MAX);
    probes = 1;
  } else {
    HASH_VALUE = last_[crc];
  }
  uint8_t* target = work_ + (uint32_t(HASH_VALUE) + 1) * ORDA_SLOT_SIZE;
  if (orda::slot_rec_no(target) != 0) {
    DELTA_HASH = DELTA_CALC();
    HASH_FIRST = uint16_t(HASH_CRC % HASH_MAX);
    do {
      if (NEXT_HASH() == 0 || ++probes > HASH_MAX) return nullptr;
      target = work_ + (uint32_t(HASH_VALUE) + 1) * ORDA_SLOT_SIZE;
    } while (orda::slot_rec_no(target) != 0);
  }
  probes_[crc] = probes;
  last_[crc] = HASH_VALUE;
  return target;
}

uint16_t rebuild_index(ORDA_FCB* fcb, uint16_t old_size, uint16_t new_size) {
  HASH_MAX = old_size;
  // Writes held back go out first: the old index stays in place (and
  // becomes the backup) only as complete as the files would have it.
  if (!flush_deferred(fcb)) return fcb->MEMO->flush_error;
  // Both indexes are assembled in memory taken for the rebuild: the old
  // one comes from the memo when there is one, and the new one becomes the
  // memo's next copy.
  int32_t old_bytes = (int32_t(old_size) + 1) * ORDA_SLOT_SIZE;
  Buffer read_copy(nullptr, &std::free);
  const uint8_t* old_index = nullptr;
  const ORDA_MEMO* m = memo(fcb);
  if (m != nullptr && old_bytes <= m->index_bytes) {
    old_index = m->index;
  } else {
    read_copy.reset(static_cast<uint8_t*>(std::malloc(size_t(old_bytes))));
    if (read_copy == nullptr) return kErrNoMemory;
    if (!read_at(fcb->IDX_HANDLE, 0, read_copy.get(), old_bytes)) {
      return last_error_or(dos::kErrReadFault);
    }
    old_index = read_copy.get();
  }
  int32_t new_bytes = (int32_t(new_size) + 1) * ORDA_SLOT_SIZE;
  Buffer fresh(static_cast<uint8_t*>(std::calloc(size_t(new_bytes), 1)), &std::free);
  if (fresh == nullptr) return kErrNoMemory;
  uint8_t* work = fresh.get();
  std::memcpy(work, old_index, ORDA_SLOT_SIZE);
  HASH_MAX = new_size;
  if (!place_entries(work, old_index, old_size)) {
    HASH_MAX = old_size;
    return kSwapNoRoom;
  }
  uint16_t err = swap_index(fcb, fresh.get(), new_bytes);
  if (err != 0) {
    HASH_MAX = old_size;
    return err;
  }
  index_replaced(fcb, fcb->IDX_HANDLE, fresh.release(), new_bytes);
  return 0;
}

}  // namespace orda
