// Time: delays, sleeps and the time of day, on the real clock or on a
// virtual one that tests switch on, where every wait returns at once and
// only advances the clock.
#pragma once

#include <cstdint>

namespace clk {

// Waits count milliseconds. While waiting, the idle hook (if any) is called
// at least once a millisecond of (real or virtual) time.
void delay_ms(uint32_t ms);
// Waits count microseconds: a short pause between attempts at something
// another process is about to give up.
void delay_us(uint32_t us);
// Waits whole seconds.
void sleep_s(uint32_t seconds);

// Milliseconds since an arbitrary start; virtual time when the virtual clock
// is on.
uint64_t now_ms();

// The time of day (int 21h function 2Ch).
struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};
TimeOfDay time_of_day();

// Called while a delay waits. The serial hardware uses it to deliver
// interrupts and poll its line. nullptr removes it.
using IdleHook = void (*)();
void set_idle_hook(IdleHook hook);

// The virtual clock: waits pass instantly; now_ms() and time_of_day() follow
// the virtual time, which starts at start_ms (milliseconds since midnight
// for the time of day).
void use_virtual(uint64_t start_ms = 0);
void use_real();
bool is_virtual();
// Advances virtual time without waiting (for tests).
void advance_ms(uint64_t ms);
// Total milliseconds waited through delay_ms/delay_us/sleep_s since the
// last reset (whole milliseconds of the microseconds waited), and the
// number of such waits.
uint64_t waited_ms();
uint64_t wait_count();
void reset_wait_counters();

}  // namespace clk
