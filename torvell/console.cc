/*
 * Routes console calls to the BIOS, or to replacement keyboard functions while their pointers are
 * set.
 */
#include "torvell/console.h"

#include "platform/pc/bios.h"

namespace torvell {

namespace {

int (*KEYBOARD_TEST)() = nullptr;
int (*KEYBOARD_READ)() = nullptr;

}  // namespace

void console_putc(char c) { bios::video_putc(c); }

int KEYTEST() {
  if (KEYBOARD_TEST != nullptr) return KEYBOARD_TEST();
  return bios::key_waiting() ? 1 : 0;
}

int KEYREAD() {
  // The mask keeps only the low byte: 0x1C0D becomes 0x0D.
  if (KEYBOARD_READ != nullptr) return KEYBOARD_READ() & 0xFF;
  return bios::key_read() & 0xFF;
}

void set_keyboard(int (*test)(), int (*read)()) {
  KEYBOARD_TEST = test;
  KEYBOARD_READ = read;
}

}  // namespace torvell
