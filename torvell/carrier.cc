// Carrier tests from the modem status register.
#include "platform/clock.h"
#include "torvell/driver.h"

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
