// Waits and the time of day, on the real clock or on a virtual one where a
// wait only moves the time on.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace clk {
namespace {

bool g_virtual = false;
uint64_t g_virtual_ms = 0;
uint64_t g_virtual_us = 0;  // microseconds past g_virtual_ms, below 1000
IdleHook g_hook = nullptr;
uint64_t g_waited_us = 0;
uint64_t g_waits = 0;

// The idle hook runs about once a millisecond while a real wait lasts:
// often enough for the serial line, rarely enough not to burn a processor
// while a program waits for its caller.
constexpr long kHookPeriodNs = 1000000;

uint64_t mono_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void sleep_ns(uint64_t ns) {
  struct timespec req = {static_cast<time_t>(ns / 1000000000u), static_cast<long>(ns % 1000000000u)};
  struct timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void wait(uint64_t us) {
  g_waits++;
  g_waited_us += us;
  if (g_virtual) {
    g_virtual_us += us;
    const uint64_t ms = g_virtual_us / 1000u;
    g_virtual_us %= 1000u;
    if (!g_hook) {
      g_virtual_ms += ms;
      return;
    }
    g_hook();
    for (uint64_t i = 0; i < ms; i++) {
      g_virtual_ms++;
      g_hook();
    }
    return;
  }
  if (!g_hook) {
    sleep_ns(us * 1000u);
    return;
  }
  uint64_t deadline = mono_ns() + us * 1000u;
  for (;;) {
    g_hook();
    uint64_t now = mono_ns();
    if (now >= deadline) return;
    uint64_t left = deadline - now;
    sleep_ns(left < uint64_t(kHookPeriodNs) ? left : kHookPeriodNs);
  }
}

}  // namespace

void delay_ms(uint32_t ms) { wait(uint64_t{ms} * 1000u); }
void delay_us(uint32_t us) { wait(us); }
void sleep_s(uint32_t seconds) { wait(uint64_t{seconds} * 1000000u); }

uint64_t now_ms() {
  if (g_virtual) return g_virtual_ms;
  static const uint64_t start = mono_ns();
  return (mono_ns() - start) / 1000000u;
}

TimeOfDay time_of_day() {
  TimeOfDay t;
  if (g_virtual) {
    uint64_t ms = g_virtual_ms % 86400000u;
    t.hour = static_cast<uint8_t>(ms / 3600000u);
    t.minute = static_cast<uint8_t>(ms / 60000u % 60u);
    t.second = static_cast<uint8_t>(ms / 1000u % 60u);
    t.hundredths = static_cast<uint8_t>(ms / 10u % 100u);
    return t;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  t.hour = static_cast<uint8_t>(tm.tm_hour);
  t.minute = static_cast<uint8_t>(tm.tm_min);
  t.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  t.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
  return t;
}

void set_idle_hook(IdleHook hook) { g_hook = hook; }

void use_virtual(uint64_t start_ms) {
  g_virtual = true;
  g_virtual_ms = start_ms;
  g_virtual_us = 0;
}
void use_real() { g_virtual = false; }
bool is_virtual() { return g_virtual; }
void advance_ms(uint64_t ms) { g_virtual_ms += ms; }

uint64_t waited_ms() { return g_waited_us / 1000u; }
uint64_t wait_count() { return g_waits; }
void reset_wait_counters() {
  g_waited_us = 0;
  g_waits = 0;
}

}  // namespace clk
