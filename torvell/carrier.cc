// Carrier tests from the modem status register, and the paced send that
// stops where the carrier is lost.
#include "platform/clock.h"
#include "torvell/console.h"
#include "torvell/driver.h"

namespace torvell {

int ISDCD() { return pc::inp(DRIVER.PORT_MSR) & 0x80; }

int ISCARRIER() {
  int result;
  if (ISDCD() != 0) {
    result = 1;
  } else if (DRIVER.CARRIER_FLAG != 0) {
    // A carrier that was there is given up only on a second reading 10 ms
    // later; once lost it is read once per test, without a pause.
    clk::delay_ms(10);
    result = ISDCD() != 0 ? 1 : 0;
  } else {
    result = 0;
  }
  DRIVER.CARRIER_FLAG = static_cast<int16_t>(result);
  return result;
}

// One character every 5 ms, each echoed on the local screen.
void SEND_STR(const char* s) {
  for (; *s != 0; ++s) {
    STORE_SOUT_BUFFER(static_cast<uint8_t>(*s));
    console_putc(*s);
    ISCARRIER();
    if (DRIVER.CARRIER_FLAG == 0) return;
    clk::delay_ms(5);
  }
}

}  // namespace torvell
