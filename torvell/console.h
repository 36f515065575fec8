// The console character output: through the BIOS video service, so that
// echoed characters appear in order with everything else on the screen.
#pragma once

void CONSOLE_PUTC(char c);
