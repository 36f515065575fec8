// A line that answers one TCP caller, as a modem answers a call.
#pragma once

#include <string>

namespace line {

// Listens on `spec`: "PORT" (the loopback address) or "ADDRESS:PORT"
// ("[ADDRESS]:PORT" for an IPv6 address). Returns the listening descriptor
// and sets *where to the address and port it listens on (port 0 asks for
// any free one); -1 with a one-line reason in *error.
int tcp_listen(const std::string& spec, std::string* where, std::string* error);
// Waits for one caller and returns the connection, non-blocking; the
// listener is closed either way, so nobody else can call in. -1 with a
// reason in *error.
int tcp_answer(int listener, std::string* error);

}  // namespace line
