/*
 * Turns UART framing and speed values into their termios equivalents by table lookup and bit
 * tests, keeping no state between calls.
 */
#include "platform/pc/line_termios.h"

namespace line {

void set_frame(struct termios& t, uint8_t lcr) {
  static const tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  // Clearing the whole frame first keeps an earlier setting from mixing in. 0x1B then gives CS8,
  // one stop bit and even parity.
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  t.c_cflag |= kSizes[lcr & 3];
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    t.c_cflag |= PARENB;
    if (!(lcr & 0x10)) t.c_cflag |= PARODD;  // bit 4 selects even parity
    if (lcr & 0x20) t.c_cflag |= CMSPAR;     // stick parity
  }
}

bool standard_speed(uint32_t rate, speed_t* speed) {
  static const struct {
    uint32_t rate;
    speed_t speed;
  } kSpeeds[] = {{50, B50},       {75, B75},       {110, B110},
                 {134, B134},     {150, B150},     {200, B200},
                 {300, B300},     {600, B600},     {1200, B1200},
                 {1800, B1800},   {2400, B2400},   {4800, B4800},
                 {9600, B9600},   {19200, B19200}, {38400, B38400},
                 {57600, B57600}, {115200, B115200}};
  // Only exact matches count: 16457, the rate of divisor 7, finds no entry and leaves *speed
  // unwritten.
  for (const auto& s : kSpeeds) {
    if (s.rate == rate) {
      *speed = s.speed;
      return true;
    }
  }
  return false;
}

}  // namespace line
