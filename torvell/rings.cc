// The main program's side of the two rings.
#include "platform/clock.h"
#include "torvell/driver.h"

namespace torvell {

namespace {

// A full ring waits for the handler to send: a byte that wrapped it would
// make 1023 queued bytes look like none. The wait ends without the byte,
// which is counted, when the carrier goes (nobody is left to read it) or
// when the ring has not moved for SOUT_STALL_MS (a caller who stopped
// reading); from then on, until the ring moves again, a byte that finds it
// full is dropped at once, so that a sender's own time-out still counts
// down on time.
bool ROOM_IN_SOUT_BUFFER(uint16_t next) {
  if (next != DRIVER.SOUT_OUT) {
    DRIVER.SOUT_STALLED = 0;
    return true;
  }
  if (DRIVER.SOUT_STALLED != 0 && DRIVER.SOUT_OUT == DRIVER.SOUT_STALLED_AT) return false;
  DRIVER.SOUT_STALLED = 0;
  uint64_t start = clk::now_ms();
  while (next == DRIVER.SOUT_OUT) {
    if (ISDCD() == 0) return false;
    if (clk::now_ms() - start >= SOUT_STALL_MS) {
      DRIVER.SOUT_STALLED = 1;
      DRIVER.SOUT_STALLED_AT = DRIVER.SOUT_OUT;
      return false;
    }
    clk::delay_ms(1);
  }
  return true;
}

}  // namespace

void STORE_SOUT_BUFFER(int ch) {
  uint16_t next = DRIVER.SOUT_IN + 1;
  if (next == RING_SIZE) next = 0;
  if (!ROOM_IN_SOUT_BUFFER(next)) {
    ++DRIVER.SOUT_DROPPED;
    return;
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

}  // namespace torvell
