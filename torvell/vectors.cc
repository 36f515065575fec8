// The interrupt vector table and giving the port back.
#include "torvell/driver.h"

namespace torvell {

namespace {

constexpr uint16_t PIC_MASK_PORT = 0x21;

pc::FarPtr SEGMENT_WORD(pc::FarPtr entry) {
  return pc::FarPtr{static_cast<uint16_t>(entry.offset + 2), entry.segment};
}

}  // namespace

pc::FarPtr GET_INT_VECTOR(pc::FarPtr entry) {
  pc::disable();
  pc::FarPtr value{pc::peek16(entry), pc::peek16(SEGMENT_WORD(entry))};
  pc::enable();
  return value;
}

void SET_INT_VECTOR(pc::FarPtr entry, pc::FarPtr value) {
  pc::disable();
  pc::poke16(entry, value.offset);
  pc::poke16(SEGMENT_WORD(entry), value.segment);
  pc::enable();
}

// The modem control register is left alone: DTR, RTS and OUT2 stay on, so
// the modem keeps the call for the transfer program that runs next. Bytes
// still queued for sending are not waited for.
void RESET_MODEM_VECTORS() {
  pc::disable();
  pc::outp(DRIVER.PORT_IER, pc::inp(DRIVER.PORT_IER) & 0xF0);
  pc::outp(PIC_MASK_PORT, pc::inp(PIC_MASK_PORT) | DRIVER.IRQ_MASK_BIT);
  pc::enable();
  SET_INT_VECTOR(DRIVER.VECTOR_ENTRY, DRIVER.OLD_COM_VECTOR);
}

}  // namespace torvell
