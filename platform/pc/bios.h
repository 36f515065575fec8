// BIOS keyboard (int 16h) from standard input and video teletype output
// (int 10h) to standard output.
#pragma once

namespace bios {

// Puts a terminal on standard input into raw mode for the run; it is
// restored on every exit path (normal exit, signals). Harmless on a pipe.
void keyboard_open();
void keyboard_close();
// Int 16h function 1: a key waiting? Int 16h function 0: read it (the ASCII
// code in the low byte). key_read() returns -1 when no key is waiting.
bool key_waiting();
int key_read();

// Int 10h function 0Eh: one character to the screen.
void video_putc(char c);

}  // namespace bios
