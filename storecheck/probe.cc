/*
 * Computes a key's walk through the index slots; table_size must not be 0, since both remainders
 * divide by it.
 */
#include "storecheck/probe.h"

namespace storecheck {

Probe::Probe(uint16_t crc, uint16_t table_size)
    : size_(table_size),
      first_(static_cast<uint16_t>(crc % table_size)),
      step_(static_cast<uint16_t>((crc >> 8) % table_size)),
      value_(first_) {
  if (step_ == 0) step_ = 1;
}

bool Probe::next() {
  // With 65521 slots, 65400 + 255 wraps to 119; a wider sum would give 134.
  uint16_t sum = static_cast<uint16_t>(value_ + step_);
  value_ = static_cast<uint16_t>(sum % size_);
  ++steps_;
  ++steps_made_;
  return value_ != first_ && steps_ < size_;
}

}  // namespace storecheck
