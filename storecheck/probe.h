// The probe sequence of an index: first slot CRC mod N, step the CRC's high
// byte mod N (1 when that is 0), each step added in 16 bits before the
// remainder is taken.
#pragma once

#include <cstdint>

namespace storecheck {

class Probe {
 public:
  Probe(uint16_t crc, uint16_t table_size);
  // The probe value now (0 .. N-1); its slot is value + 1.
  uint16_t value() const { return value_; }
  // Moves one step on; false once the sequence is back at its first value
  // or has made N steps (an index of 65521 slots need not come back).
  bool next();
  // Steps made by every probe so far in the program, for tests and
  // benchmarks to weigh what a check costs.
  static uint64_t steps_made() { return steps_made_; }

 private:
  uint16_t size_;
  uint16_t first_;
  uint16_t step_;
  uint16_t value_;
  uint32_t steps_ = 0;
  static inline uint64_t steps_made_ = 0;
};

}  // namespace storecheck
