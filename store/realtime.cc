// The time of day in centiseconds, and time elapsed since such a reading.
#include "platform/clock.h"
#include "store/orda.h"

namespace orda {

namespace {
constexpr uint32_t kCentisecondsPerDay = 8640000;
}

void REAL_TIME(uint32_t* result) {
  clk::TimeOfDay t = clk::time_of_day();
  *result = uint32_t(t.hour) * 360000u + uint32_t(t.minute) * 6000u + uint32_t(t.second) * 100u +
            t.hundredths;
}

uint32_t ELAPSED(uint32_t start) {
  uint32_t now;
  REAL_TIME(&now);
  if (now >= start) return now - start;
  // Midnight has passed since start: step now on by whole days until it is
  // no longer below start (in one computation, so a bad start cannot spin).
  uint64_t behind = start - now;
  uint64_t days = (behind + kCentisecondsPerDay - 1) / kCentisecondsPerDay;
  return uint32_t(days * kCentisecondsPerDay - behind);
}

}  // namespace orda
