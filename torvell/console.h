// The local console: the operator's keyboard through the BIOS keyboard
// service, and the screen through the BIOS video service, so that echoed
// characters appear in order with everything else on the screen.
#pragma once

namespace torvell {

void console_putc(char c);

// Nonzero when a keystroke is waiting (it stays waiting).
int KEYTEST();
// Removes the next keystroke and returns its character code.
int KEYREAD();

// Replaces the BIOS keyboard, for tests that play the operator; nullptr
// puts the BIOS back.
void set_keyboard(int (*test)(), int (*read)());

}  // namespace torvell
