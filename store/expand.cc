// Growing an index to the next size of the PRIME table.
#include "store/internal.h"

namespace orda {

namespace {

constexpr uint16_t kGrowthLimit = 65000;
constexpr uint16_t kLargestPrime = 65521;

}  // namespace

Growth grow_index(ORDA_FCB* fcb) {
  ORDA_SLASHER(fcb);
  uint16_t old_size = table_size(index_length(fcb));
  HASH_MAX = old_size;
  if (old_size == 0 || old_size >= kGrowthLimit) return {Growth::kCannotGrow, 0};
  uint16_t new_size = old_size;
  for (uint16_t size : PRIME) {
    if (size > old_size || size >= kLargestPrime) {
      new_size = size;
      break;
    }
  }
  // A host table that ends below the present size has nothing to grow to.
  if (new_size <= old_size) return {Growth::kCannotGrow, 0};
  uint16_t err = rebuild_index(fcb, old_size, new_size);
  if (err != 0) return {Growth::kFailed, err};
  return {Growth::kGrown, 0};
}

void IDX_EXPAND(ORDA_FCB* fcb) {
  Growth growth = grow_index(fcb);
  if (growth.outcome == Growth::kFailed) fcb->swap_error = growth.error;
  // The add that called holds the data lock; the grown index is open now.
  UNLOCK_DAT(fcb);
}

}  // namespace orda
