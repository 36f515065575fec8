// The PC hardware the serial driver programs: I/O ports of the 8250/16450
// UARTs (COM1 0x3F8, COM2 0x2F8, COM3 0x3E8, COM4 0x2E8, IRQ lines 4, 3, 4,
// 3) and of the master 8259 (0x20, 0x21), the CPU's interrupt flag, and the
// real-mode interrupt vector table.
//
// An enabled, unmasked, pending interrupt is delivered synchronously: after a
// port access, at enable(), and while clk::delay_ms() waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pc/line.h"

namespace pc {

// Port I/O (IN/OUT).
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);

// The CPU interrupt flag (CLI/STI). enable() delivers what is pending.
void disable();
void enable();
bool interrupts_enabled();

// A far pointer as it sits in memory: offset first, then segment.
struct FarPtr {
  uint16_t offset;
  uint16_t segment;
};
bool operator==(FarPtr a, FarPtr b);

// The interrupt vector table: 256 entries of 4 bytes at 0000:0000, read and
// written as memory. Every entry starts with an owner of its own (a far
// pointer into the BIOS segment) that the driver must give back unchanged.
uint16_t peek16(FarPtr address);
void poke16(FarPtr address, uint16_t value);

// An interrupt routine of the program. isr_address() gives the far pointer
// that, stored in a vector entry, makes the CPU call the routine for that
// interrupt.
using Isr = void (*)();
FarPtr isr_address(Isr routine);

// The machine: resets UARTs, 8259 (all IRQs masked), interrupt flag (on) and
// vector table to their power-on state and detaches every line; also puts
// back the standard wiring and clears the port trace, the idle callback and
// the count of stray interrupts.
void reset();
// Connects COM n (1..4) to a line; the UART's modem inputs follow it. From
// then on the clock's idle hook runs idle() (reset() sets it too).
void attach(int com, std::unique_ptr<line::Line> line);
line::Line* attached(int com);

// The serial card's jumpers: puts COM n's UART at I/O base `base` on IRQ line
// `irq` (0..7). A UART already at that base is unplugged. reset() restores
// the standard wiring.
void wire(int com, uint16_t base, int irq);

// Runs the idle callback, if any (tests use it to script events in virtual
// time), then polls the lines and delivers what is pending. The clock's idle
// hook runs it while a delay waits.
void idle();
void set_idle_callback(std::function<void()> callback);

// Every port access, in order, while a log is set (nullptr stops). A read
// is logged before any interrupt that follows it. Equality compares what
// went over the bus, not the flag.
struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;  // written, or read
  bool interrupts_enabled = false;  // the CPU's flag at the access
};
bool operator==(const PortAccess& a, const PortAccess& b);
void trace_ports(std::vector<PortAccess>* log);

// The owner vector n had at reset().
FarPtr power_on_vector(int n);
// Hardware interrupts delivered while their vector still held its power-on
// owner. That owner, like the BIOS's handler for unexpected interrupts,
// masks the IRQ line and ends the interrupt.
unsigned stray_interrupts();

}  // namespace pc
