#include "platform/pc/pic.h"

namespace pc {

void pic_set_levels(Pic& p, uint8_t levels) {
  uint8_t rising = levels & ~p.level;
  uint8_t falling = p.level & ~levels;
  p.irr = (p.irr | rising) & ~falling;
  p.level = levels;
}

int pic_acknowledge(Pic& p) {
  uint8_t requests = p.irr & ~p.imr;
  for (int irq = 0; irq < 8; ++irq) {
    uint8_t bit = uint8_t(1u << irq);
    if (p.isr & bit) return -1;  // nothing of lower priority gets through
    if (requests & bit) {
      p.irr &= ~bit;
      p.isr |= bit;
      return irq;
    }
  }
  return -1;
}

void pic_eoi(Pic& p) {
  p.isr &= uint8_t(p.isr - 1);  // lowest set bit: highest priority
}

uint8_t pic_read(Pic& p, uint16_t port) {
  if (port == kPicData) return p.imr;
  return p.read_isr ? p.isr : p.irr;
}

void pic_write(Pic& p, uint16_t port, uint8_t value) {
  if (port == kPicData) {
    p.imr = value;
    return;
  }
  if ((value & 0x18) == 0x00) {  // OCW2
    uint8_t command = value & 0xE0;
    if (command == 0x20) pic_eoi(p);
    if (command == 0x60) p.isr &= ~uint8_t(1u << (value & 7));
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) p.read_isr = value & 0x01;
    return;
  }
  // ICW1 would start re-initialisation; the BIOS has set the controller up
  // and the programs never redo it.
}

}  // namespace pc
