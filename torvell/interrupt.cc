// The UART's interrupt handler. It runs with interrupts off from entry to
// return and serves every pending condition before its one end-of-interrupt:
// the 8259 is edge-triggered, so a condition left pending would never
// interrupt again.
#include "torvell/driver.h"

namespace torvell {

namespace {

constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;

void TRANSMIT_STEP() {
  if (DRIVER.SOUT_IN == DRIVER.SOUT_OUT) {
    DRIVER.SOUT_BUSY = 0;
    return;
  }
  pc::outp(DRIVER.PORT_BASE, DRIVER.SOUT_BUFFER[DRIVER.SOUT_OUT]);
  if (++DRIVER.SOUT_OUT == RING_SIZE) DRIVER.SOUT_OUT = 0;
  DRIVER.SOUT_BUSY = 1;
}

void RECEIVE_STEP() {
  uint8_t byte = pc::inp(DRIVER.PORT_BASE);
  uint16_t next = DRIVER.SIN_IN + 1;
  if (next == RING_SIZE) next = 0;
  // A full ring keeps its 1023 unread bytes; the new one is counted, not
  // allowed to wrap the ring into looking empty.
  if (next == DRIVER.SIN_OUT) {
    ++DRIVER.SIN_OVERRUNS;
    return;
  }
  DRIVER.SIN_BUFFER[DRIVER.SIN_IN] = byte;
  DRIVER.SIN_IN = next;
}

}  // namespace

void ASYNC_INTR_HANDLER() {
  for (;;) {
    uint8_t iir = pc::inp(DRIVER.PORT_IIR);
    if (iir == 0x01) break;
    switch (iir) {
      case 0x00:  // modem status change
        pc::inp(DRIVER.PORT_MSR);
        if (DRIVER.SOUT_BUSY == 0) TRANSMIT_STEP();
        break;
      case 0x02:  // transmitter holding register empty
        TRANSMIT_STEP();
        break;
      case 0x04:  // received data
      case 0x0C:  // character time-out (FIFO mode)
        RECEIVE_STEP();
        break;
      case 0x06:  // line status: error or break
        pc::inp(DRIVER.PORT_LSR);
        break;
      default:
        pc::inp(DRIVER.PORT_MSR);
        pc::inp(DRIVER.PORT_LSR);
        break;
    }
  }
  pc::outp(PIC_COMMAND_PORT, NON_SPECIFIC_EOI);
}

}  // namespace torvell
