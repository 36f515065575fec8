// Paced output to the caller, echoed on the local screen.
#include "platform/clock.h"
#include "torvell/console.h"
#include "torvell/driver.h"

void SEND_STR(const char* s) {
  for (; *s != 0; ++s) {
    STORE_SOUT_BUFFER(static_cast<uint8_t>(*s));
    CONSOLE_PUTC(*s);
    ISCARRIER();
    if (DRIVER.CARRIER_FLAG == 0) return;
    clk::delay_ms(5);
  }
}
