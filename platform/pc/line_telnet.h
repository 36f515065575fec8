// A telnet session over a line: enough of the protocol for a door program
// on a bulletin-board host that hands it a telnet connection.
#pragma once

#include <memory>

#include "platform/pc/line.h"

namespace line {

// Wraps `inner`. Option negotiation is answered by the line itself and
// never reaches the UART: binary and suppress-go-ahead are agreed in both
// directions and echo on our side; everything else is refused. CR NUL and
// CR LF are received as CR; 0xFF is sent doubled. With `offer`, the line
// starts by offering to echo and to suppress go-ahead (for a connection it
// answered itself); without, it only answers (the host has set the session
// up).
std::unique_ptr<Line> telnet_line(std::unique_ptr<Line> inner, bool offer);

}  // namespace line
