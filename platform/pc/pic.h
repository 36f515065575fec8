// The master 8259 interrupt controller as the BIOS leaves it: edge-triggered,
// fully nested (IRQ 0 highest), interrupts 8 to 15.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t kPicCommand = 0x20, kPicData = 0x21;
constexpr uint8_t kPicEoi = 0x20;

struct Pic {
  uint8_t imr = 0xFF;    // mask register
  uint8_t irr = 0;       // requests latched on a rising edge
  uint8_t isr = 0;       // in service until the end-of-interrupt
  uint8_t level = 0;     // the IRQ inputs as last seen
  bool read_isr = false; // OCW3: port 0x20 reads ISR instead of IRR
};

// New levels of the eight IRQ inputs. A rising edge latches a request; a
// request whose input falls before it is acknowledged is withdrawn.
void pic_set_levels(Pic& p, uint8_t levels);
// The request the CPU takes next: unmasked and of higher priority than every
// interrupt in service. It moves to in-service; -1 when there is none.
int pic_acknowledge(Pic& p);
// Non-specific end-of-interrupt: clears the highest-priority in-service bit.
void pic_eoi(Pic& p);

uint8_t pic_read(Pic& p, uint16_t port);
void pic_write(Pic& p, uint16_t port, uint8_t value);

}  // namespace pc
