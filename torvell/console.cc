#include "torvell/console.h"

#include "platform/pc/bios.h"

void CONSOLE_PUTC(char c) { bios::video_putc(c); }
