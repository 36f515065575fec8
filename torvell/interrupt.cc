// The UART's interrupt handler. It runs with interrupts off from entry to
// return and serves every pending condition before its one end-of-interrupt:
// the 8259 is edge-triggered, so a condition left pending would never
// interrupt again.
#include "torvell/driver.h"

namespace {

constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;

void TRANSMIT_STEP() {
  if (SOUT_IN == SOUT_OUT) {
    SOUT_BUSY = 0;
    return;
  }
  pc::outp(PORT_BASE, SOUT_BUFFER[SOUT_OUT]);
  if (++SOUT_OUT == RING_SIZE) SOUT_OUT = 0;
  SOUT_BUSY = 1;
}

void RECEIVE_STEP() {
  uint8_t byte = pc::inp(PORT_BASE);
  uint16_t next = SIN_IN + 1;
  if (next == RING_SIZE) next = 0;
  // A full ring keeps its 1023 unread bytes; the new one is counted, not
  // allowed to wrap the ring into looking empty.
  if (next == SIN_OUT) {
    ++SIN_OVERRUNS;
    return;
  }
  SIN_BUFFER[SIN_IN] = byte;
  SIN_IN = next;
}

}  // namespace

void ASYNC_INTR_HANDLER() {
  for (;;) {
    uint8_t iir = pc::inp(PORT_IIR);
    if (iir == 0x01) break;
    switch (iir) {
      case 0x00:  // modem status change
        pc::inp(PORT_MSR);
        if (SOUT_BUSY == 0) TRANSMIT_STEP();
        break;
      case 0x02:  // transmitter holding register empty
        TRANSMIT_STEP();
        break;
      case 0x04:  // received data
      case 0x0C:  // character time-out (FIFO mode)
        RECEIVE_STEP();
        break;
      case 0x06:  // line status: error or break
        pc::inp(PORT_LSR);
        break;
      default:
        pc::inp(PORT_MSR);
        pc::inp(PORT_LSR);
        break;
    }
  }
  pc::outp(PIC_COMMAND_PORT, NON_SPECIFIC_EOI);
}
