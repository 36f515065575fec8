// Sets a terminal's speed to any rate, including rates without a B constant.
#pragma once

#include <cstdint>

namespace line {

// Both directions at `rate` bit/s; false when the device refuses.
bool set_terminal_rate(int fd, uint32_t rate);
// The output rate the terminal runs at.
bool get_terminal_rate(int fd, uint32_t* rate);

}  // namespace line
