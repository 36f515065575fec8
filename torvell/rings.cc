// The main program's side of the two rings.
#include "platform/clock.h"
#include "torvell/driver.h"

void STORE_SOUT_BUFFER(int ch) {
  uint16_t next = DRIVER.SOUT_IN + 1;
  if (next == RING_SIZE) next = 0;
  // A full ring waits for the handler to send: a byte that wrapped it would
  // make 1023 queued bytes look like none. Only a lost carrier ends the
  // wait, as nobody is left to read the byte; it is then counted and
  // dropped.
  while (next == DRIVER.SOUT_OUT) {
    if (ISDCD() == 0) {
      ++DRIVER.SOUT_DROPPED;
      return;
    }
    clk::delay_ms(1);
  }
  DRIVER.SOUT_BUFFER[DRIVER.SOUT_IN] = static_cast<uint8_t>(ch);
  DRIVER.SOUT_IN = next;

  if (DRIVER.SOUT_BUSY == 0) {
    pc::disable();
    // The handler may have started the transmitter since the first test.
    if (DRIVER.SOUT_BUSY == 0) {
      DRIVER.SOUT_BUSY = 1;
      pc::outp(DRIVER.PORT_BASE, DRIVER.SOUT_BUFFER[DRIVER.SOUT_OUT]);
      if (++DRIVER.SOUT_OUT == RING_SIZE) DRIVER.SOUT_OUT = 0;
    }
    pc::enable();
  }
}

char READ_SIN_BUFFER() {
  char ch = static_cast<char>(DRIVER.SIN_BUFFER[DRIVER.SIN_OUT]);
  if (++DRIVER.SIN_OUT == RING_SIZE) DRIVER.SIN_OUT = 0;
  return ch;
}

char* INCOM() {
  if (DRIVER.SIN_IN == DRIVER.SIN_OUT) return nullptr;
  DRIVER.INCOM_CHAR[0] = READ_SIN_BUFFER();
  DRIVER.INCOM_CHAR[1] = 0;
  return DRIVER.INCOM_CHAR;
}
