// The local keyboard through the BIOS keyboard service.
#pragma once

// Nonzero when a keystroke is waiting (it stays waiting).
int KEYTEST();
// Removes the next keystroke and returns its character code.
int KEYREAD();

// Replaces the BIOS keyboard, for tests that play the operator; nullptr
// puts the BIOS back.
void SET_KEYBOARD(int (*test)(), int (*read)());
