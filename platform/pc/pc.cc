/*
 * Simulates a PC's ports, interrupt flag and interrupt delivery on one file-wide machine. A port
 * access first polls the lines, then reaches a UART or the interrupt controller, and ends in
 * service(), which passes the UARTs' interrupt levels to the controller and calls the routine its
 * vector names. Routines run on the caller's stack and use the same port functions, so the flag
 * that deliver() turns off is what keeps them from nesting. reset() brings the shared state back
 * to its starting point.
 */
#include "platform/pc/pc.h"

#include <array>
#include <utility>

#include "platform/clock.h"
#include "platform/pc/ivt.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

namespace pc {
namespace {

constexpr uint16_t kStandardBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kStandardIrq[4] = {4, 3, 4, 3};

struct Machine {
  std::array<Uart, 4> uart;
  std::array<uint16_t, 4> base = {kStandardBase[0], kStandardBase[1],
                                  kStandardBase[2], kStandardBase[3]};
  std::array<int, 4> irq = {kStandardIrq[0], kStandardIrq[1], kStandardIrq[2],
                            kStandardIrq[3]};
  Pic pic;
  bool interrupt_flag = true;
  // Not owned: the caller's log must outlive the tracing.
  std::vector<PortAccess>* trace = nullptr;
  unsigned stray = 0;
  std::function<void()> idle_callback;
};

Machine machine;

bool valid_com(int com) { return com >= 1 && com <= 4; }

Uart* uart_at(uint16_t port, int* reg) {
  for (int i = 0; i < 4; ++i) {
    uint16_t b = machine.base[i];
    // Base 0 marks an unplugged UART. Port 0x3FD lies within 0x3F8 to 0x3FF and gives register 5.
    if (b != 0 && port >= b && port < b + 8) {
      *reg = port - b;
      return &machine.uart[i];
    }
  }
  return nullptr;
}

void poll_lines() {
  for (int i = 0; i < 4; ++i)
    if (machine.base[i] != 0) uart_poll(machine.uart[i]);
}

// UARTs on the same IRQ, such as COM1 and COM3 in the standard wiring, have their levels ORed, so
// a second one asking while the first holds the line up makes no new edge.
void update_irq_lines() {
  uint8_t levels = 0;
  for (int i = 0; i < 4; ++i)
    if (machine.base[i] != 0 && uart_irq(machine.uart[i]))
      levels |= uint8_t(1u << machine.irq[i]);
  pic_set_levels(machine.pic, levels);
}

// What a vector's power-on owner does with a hardware interrupt.
void unexpected_interrupt(int irq) {
  ++machine.stray;
  machine.pic.imr |= uint8_t(1u << irq);
  // The interrupt just acknowledged is the highest one in service, so a non-specific end clears
  // exactly its bit.
  pic_eoi(machine.pic);
}

void deliver(int irq) {
  // IRQ 4, for example, goes through vector 12.
  Isr routine = routine_at(ivt_entry(8 + irq));
  // The CPU clears the flag on entry; IRET restores what it was.
  bool saved = machine.interrupt_flag;
  machine.interrupt_flag = false;
  if (routine)
    routine();
  else
    unexpected_interrupt(irq);
  machine.interrupt_flag = saved;
}

// Delivers, one after another, every interrupt the CPU would take now.
void service() {
  // This runs even with the flag off: the controller latches the edge, and the request waits for
  // enable().
  update_irq_lines();
  while (machine.interrupt_flag) {
    int irq = pic_acknowledge(machine.pic);
    if (irq < 0) break;
    deliver(irq);
    // The routine may have emptied a receive register, so lines are polled again before the next
    // request is chosen.
    poll_lines();
    update_irq_lines();
  }
}

void idle_hook() { idle(); }

}  // namespace

bool operator==(const PortAccess& a, const PortAccess& b) {
  return a.write == b.write && a.port == b.port && a.value == b.value;
}

uint8_t inp(uint16_t port) {
  poll_lines();
  uint8_t value = 0xFF;  // nothing on the bus
  int reg;
  if (Uart* u = uart_at(port, &reg))
    value = uart_read(*u, reg);
  else if (port == kPicCommand || port == kPicData)
    value = pic_read(machine.pic, port);
  if (machine.trace)
    machine.trace->push_back(
        PortAccess{false, port, value, machine.interrupt_flag});
  service();
  return value;
}

void outp(uint16_t port, uint8_t value) {
  poll_lines();
  if (machine.trace)
    machine.trace->push_back(
        PortAccess{true, port, value, machine.interrupt_flag});
  int reg;
  if (Uart* u = uart_at(port, &reg))
    uart_write(*u, reg, value);
  else if (port == kPicCommand || port == kPicData)
    pic_write(machine.pic, port, value);
  service();
}

void disable() { machine.interrupt_flag = false; }

void enable() {
  machine.interrupt_flag = true;
  // No poll comes first here, so a byte still waiting on a line does not count until a later poll
  // fetches it.
  service();
}

bool interrupts_enabled() { return machine.interrupt_flag; }

void reset() {
  for (int i = 0; i < 4; ++i) {
    machine.uart[i] = Uart{};
    machine.base[i] = kStandardBase[i];
    machine.irq[i] = kStandardIrq[i];
  }
  machine.pic = Pic{};
  machine.interrupt_flag = true;
  machine.trace = nullptr;
  machine.stray = 0;
  machine.idle_callback = nullptr;
  ivt_reset();
  clk::set_idle_hook(&idle_hook);
}

void attach(int com, std::unique_ptr<line::Line> line) {
  // On a bad number the line is destroyed on return, since this function already owns it.
  if (!valid_com(com)) return;
  uart_attach(machine.uart[com - 1], std::move(line));
  clk::set_idle_hook(&idle_hook);
}

line::Line* attached(int com) {
  return valid_com(com) ? machine.uart[com - 1].line.get() : nullptr;
}

void wire(int com, uint16_t base, int irq) {
  if (!valid_com(com) || irq < 0 || irq > 7) return;
  // The displaced UART stays off the bus until wire() or reset() gives it a base again.
  for (int i = 0; i < 4; ++i)
    if (i != com - 1 && machine.base[i] == base) machine.base[i] = 0;
  machine.base[com - 1] = base;
  machine.irq[com - 1] = irq;
  // This only updates the controller; a request raised here is delivered by the next service().
  update_irq_lines();
}

void idle() {
  // The callback runs before the poll so that bytes it feeds are delivered within this same call.
  if (machine.idle_callback) machine.idle_callback();
  poll_lines();
  service();
}

void set_idle_callback(std::function<void()> callback) {
  machine.idle_callback = std::move(callback);
}

void trace_ports(std::vector<PortAccess>* log) { machine.trace = log; }

unsigned stray_interrupts() { return machine.stray; }

}  // namespace pc
