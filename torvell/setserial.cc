// Starting the driver: the port's registers, IRQ and vector, then the UART
// and the 8259 programmed in the order the 8250 family needs.
#include "platform/clock.h"
#include "torvell/driver.h"

namespace torvell {

namespace {

constexpr uint16_t PIC_MASK_PORT = 0x21;

}  // namespace

uint16_t baud_divisor(uint32_t rate) {
  for (const BAUD_ENTRY* e = BAUD_TABLE; e->RATE != 0; ++e)
    if (e->RATE == rate) return e->DIVISOR;
  return 48;
}

void INITIALIZE_COM_PORT() {
  uint16_t base = DRIVER.COM_BASE_TABLE[DRIVER.COM_PORT - 1];
  // A port overridden to a lower-numbered port's address takes that port's
  // IRQ: the first entry with the address wins.
  int index = 0;
  while (DRIVER.COM_BASE_TABLE[index] != base) ++index;
  uint16_t irq = DRIVER.COM_IRQ_TABLE[index];

  DRIVER.IRQ_MASK_BIT = static_cast<uint8_t>(1u << irq);
  DRIVER.IRQ_UNMASK = static_cast<uint8_t>(~DRIVER.IRQ_MASK_BIT);
  DRIVER.VECTOR_ENTRY = pc::FarPtr{static_cast<uint16_t>(0x20 + 4 * irq), 0};

  DRIVER.SOUT_IN = DRIVER.SOUT_OUT = 0;
  DRIVER.SIN_IN = DRIVER.SIN_OUT = 0;

  DRIVER.PORT_BASE = base;
  DRIVER.PORT_IER = base + 1;
  DRIVER.PORT_IIR = base + 2;
  DRIVER.PORT_LCR = base + 3;
  DRIVER.PORT_MCR = base + 4;
  DRIVER.PORT_LSR = base + 5;
  DRIVER.PORT_MSR = base + 6;

  // The handler is in place before anything can raise the interrupt.
  DRIVER.OLD_COM_VECTOR = GET_INT_VECTOR(DRIVER.VECTOR_ENTRY);
  SET_INT_VECTOR(DRIVER.VECTOR_ENTRY, pc::isr_address(ASYNC_INTR_HANDLER));
  SETSERIAL(DRIVER.BAUD_RATE);
}

void SETSERIAL(uint32_t rate) {
  uint16_t divisor = baud_divisor(rate);

  pc::outp(DRIVER.PORT_IER, pc::inp(DRIVER.PORT_IER) & 0xF0);
  pc::outp(DRIVER.PORT_LCR, 0x80);
  pc::outp(DRIVER.PORT_IER, static_cast<uint8_t>(divisor >> 8));
  pc::outp(DRIVER.PORT_BASE, static_cast<uint8_t>(divisor & 0xFF));
  // 8 data bits, no parity, one stop bit (stop code 0), latch off.
  pc::outp(DRIVER.PORT_LCR, (0 << 2) + 3);

  // Reading MSR, IIR, RBR and LSR clears whatever was pending.
  pc::inp(DRIVER.PORT_MSR);
  pc::inp(DRIVER.PORT_IIR);
  pc::inp(DRIVER.PORT_BASE);
  pc::inp(DRIVER.PORT_LSR);

  // FIFOs off: every receive and transmit condition moves one byte.
  pc::outp(DRIVER.PORT_IIR, 0x00);
  // Loopback off; DTR, RTS and OUT2 (the UART's interrupt line) on.
  pc::outp(DRIVER.PORT_MCR, (pc::inp(DRIVER.PORT_MCR) & 0xEF) | 0x0B);

  pc::disable();
  pc::outp(PIC_MASK_PORT, pc::inp(PIC_MASK_PORT) & DRIVER.IRQ_UNMASK);
  pc::enable();

  pc::outp(DRIVER.PORT_IER, pc::inp(DRIVER.PORT_IER) | 0x0F);
  clk::delay_ms(10);
}

}  // namespace torvell
