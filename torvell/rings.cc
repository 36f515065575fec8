// The main program's side of the two rings.
#include "platform/clock.h"
#include "torvell/driver.h"

void STORE_SOUT_BUFFER(int ch) {
  uint16_t next = SOUT_IN + 1;
  if (next == RING_SIZE) next = 0;
  // A full ring waits for the handler to send: a byte that wrapped it would
  // make 1023 queued bytes look like none. Only a lost carrier ends the
  // wait, as nobody is left to read the byte; it is then counted and
  // dropped.
  while (next == SOUT_OUT) {
    if (ISDCD() == 0) {
      ++SOUT_DROPPED;
      return;
    }
    clk::delay_ms(1);
  }
  SOUT_BUFFER[SOUT_IN] = static_cast<uint8_t>(ch);
  SOUT_IN = next;

  if (SOUT_BUSY == 0) {
    pc::disable();
    // The handler may have started the transmitter since the first test.
    if (SOUT_BUSY == 0) {
      SOUT_BUSY = 1;
      pc::outp(PORT_BASE, SOUT_BUFFER[SOUT_OUT]);
      if (++SOUT_OUT == RING_SIZE) SOUT_OUT = 0;
    }
    pc::enable();
  }
}

char READ_SIN_BUFFER() {
  char ch = static_cast<char>(SIN_BUFFER[SIN_OUT]);
  if (++SIN_OUT == RING_SIZE) SIN_OUT = 0;
  return ch;
}

char* INCOM() {
  if (SIN_IN == SIN_OUT) return nullptr;
  INCOM_CHAR[0] = READ_SIN_BUFFER();
  INCOM_CHAR[1] = 0;
  return INCOM_CHAR;
}
