// Terminal settings for a line as the UART is programmed.
#pragma once

#include <termios.h>

#include <cstdint>

namespace line {

// Data bits, stop bits and parity from a line control register value.
void set_frame(struct termios& t, uint8_t lcr);
// The B constant of a rate; false when the rate has none.
bool standard_speed(uint32_t rate, speed_t* speed);

}  // namespace line
