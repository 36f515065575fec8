/*
 * Models a UART's registers together with the line attached to it. Register writes and uart_poll()
 * move bytes and modem signals between the two, while uart_iir() works out the pending interrupt
 * from the current status bits instead of storing it. A sent byte goes from the holding register
 * to the shift register and then to the line, or back to the receiver in loopback. Polling is what
 * fetches input and retries a byte the line refused, so the owner must keep calling it.
 */
#include "platform/pc/uart.h"

#include <utility>

namespace pc {
namespace {

uint8_t modem_inputs(const Uart& u) {
  if (u.mcr & kMcrLoop) {
    // Loopback wires the modem control outputs back to the inputs.
    uint8_t in = 0;
    if (u.mcr & kMcrRts) in |= kMsrCts;
    if (u.mcr & kMcrDtr) in |= kMsrDsr;
    if (u.mcr & kMcrOut1) in |= kMsrRi;
    if (u.mcr & kMcrOut2) in |= kMsrDcd;
    return in;
  }
  return u.line ? (u.line->modem_inputs() & 0xF0) : 0;
}

// Change bits pile up until MSR is read. If CTS and DCD drop from 0xB0, now is 0x20 and the result
// is 0x29: DSR, plus the change bits of CTS and DCD.
void sample_modem(Uart& u) {
  uint8_t now = modem_inputs(u);
  uint8_t old = u.msr & 0xF0;
  uint8_t changed = now ^ old;
  uint8_t delta = 0;
  if (changed & kMsrCts) delta |= kMsrDcts;
  if (changed & kMsrDsr) delta |= kMsrDdsr;
  if ((old & kMsrRi) && !(now & kMsrRi)) delta |= kMsrTeri;  // trailing edge
  if (changed & kMsrDcd) delta |= kMsrDdcd;
  u.msr = now | (u.msr & 0x0F) | delta;
}

void receive_byte(Uart& u, uint8_t byte) {
  // An unread byte is overwritten and the overrun flagged, so the newest byte is kept.
  if (u.lsr & kLsrDr) u.lsr |= kLsrOe;
  u.rbr = byte;
  u.lsr |= kLsrDr;
}

// Empties the shift register if the byte can go; false while the line
// holds it back.
bool shift_out(Uart& u) {
  if (u.mcr & kMcrLoop) {
    receive_byte(u, u.tsr);
  } else if (u.line) {
    // tsr_full stays set, so a later transmit() tries the same byte again.
    if (!u.line->ready_to_send()) return false;
    u.line->send(u.tsr);
  }
  // Without a line the byte leaves on a wire nobody listens to.
  u.tsr_full = false;
  return true;
}

// The shift register must be emptied before the holding register moves into it, or its byte would
// be overwritten. With 'x' shifting and 'y' held, a line that becomes ready gets both in one call:
// 'x' goes, 'y' moves up, 'y' goes.
void transmit(Uart& u) {
  for (;;) {
    if (u.tsr_full && !shift_out(u)) break;
    if (u.lsr & kLsrThre) break;
    u.tsr = u.thr;
    u.tsr_full = true;
    u.lsr |= kLsrThre;
    // The holding register has just emptied, which is the interrupt condition even if the line
    // still refuses the byte.
    u.thr_ipending = true;
  }
  if ((u.lsr & kLsrThre) && !u.tsr_full)
    u.lsr |= kLsrTemt;
  else
    u.lsr &= ~kLsrTemt;
}

void configure_line(Uart& u) {
  // While the divisor latch is open the divisor may be half written, so the line is told only once
  // LCR closes it.
  if (!u.line || (u.lcr & kLcrDlab)) return;
  // Divisor 12 gives 9600, and 7 gives 16457 by integer division; divisor 0 is passed on as rate
  // 0.
  uint32_t rate = u.divisor ? kUartBaseRate / u.divisor : 0;
  uint8_t lcr = u.lcr;
  if (u.line_configured && rate == u.line_rate && lcr == u.line_lcr) return;
  u.line_configured = true;
  u.line_rate = rate;
  u.line_lcr = lcr;
  u.line->configure(rate, lcr);
}

void drive_outputs(Uart& u) {
  if (!u.line) return;
  // In loopback the outputs to the modem are held inactive.
  bool loop = u.mcr & kMcrLoop;
  bool dtr = !loop && (u.mcr & kMcrDtr);
  bool rts = !loop && (u.mcr & kMcrRts);
  // After an attach the outputs count as unknown, so the first MCR write reaches the line even if
  // both are off.
  if (u.line_outputs_known && dtr == u.line_dtr && rts == u.line_rts) return;
  u.line_outputs_known = true;
  u.line_dtr = dtr;
  u.line_rts = rts;
  u.line->set_dtr_rts(dtr, rts);
}

}  // namespace

// Reads without clearing anything, so uart_irq() can call it as often as the machine needs.
uint8_t uart_iir(const Uart& u) {
  if ((u.ier & kIerLineStatus) && (u.lsr & kLsrErrors)) return kIirLineStatus;
  if ((u.ier & kIerReceived) && (u.lsr & kLsrDr)) return kIirReceived;
  if ((u.ier & kIerThre) && u.thr_ipending) return kIirThre;
  if ((u.ier & kIerModem) && (u.msr & 0x0F)) return kIirModem;
  return kIirNone;
}

bool uart_irq(const Uart& u) {
  return (u.mcr & kMcrOut2) && uart_iir(u) != kIirNone;
}

uint8_t uart_read(Uart& u, int reg) {
  switch (reg & 7) {
    case kRbrThr:
      if (u.lcr & kLcrDlab) return u.divisor & 0xFF;
      u.lsr &= ~kLsrDr;
      return u.rbr;
    case kIer:
      if (u.lcr & kLcrDlab) return u.divisor >> 8;
      return u.ier;
    case kIirFcr: {
      uint8_t iir = uart_iir(u);
      // Reporting a higher condition leaves the transmitter one pending for a later read.
      if (iir == kIirThre) u.thr_ipending = false;
      return iir;
    }
    case kLcr:
      return u.lcr;
    case kMcr:
      return u.mcr;
    case kLsr: {
      uint8_t lsr = u.lsr;
      u.lsr &= ~kLsrErrors;
      return lsr;
    }
    case kMsr: {
      uint8_t msr = u.msr;
      u.msr &= 0xF0;
      return msr;
    }
    default:
      return u.scr;
  }
}

void uart_write(Uart& u, int reg, uint8_t value) {
  switch (reg & 7) {
    case kRbrThr:
      if (u.lcr & kLcrDlab) {
        u.divisor = (u.divisor & 0xFF00) | value;
        return;
      }
      u.thr = value;
      // transmit() takes a clear THRE bit to mean the holding register is full. Both this and the
      // pending flag must be cleared first, since transmit() sets them again when the byte moves
      // on.
      u.lsr &= ~(kLsrThre | kLsrTemt);
      u.thr_ipending = false;
      transmit(u);
      return;
    case kIer: {
      if (u.lcr & kLcrDlab) {
        u.divisor = (u.divisor & 0x00FF) | (value << 8);
        return;
      }
      // Comparing with the old value means that rewriting the same IER does not raise an interrupt
      // already reported.
      uint8_t old = u.ier;
      u.ier = value & 0x0F;
      // Enabling the transmitter interrupt while the holding register is
      // empty raises it at once.
      if ((old ^ u.ier) & kIerThre)
        u.thr_ipending = (u.ier & kIerThre) && (u.lsr & kLsrThre);
      return;
    }
    case kIirFcr:
      return;  // FIFO control: the 16450 has no FIFOs
    case kLcr:
      u.lcr = value;
      configure_line(u);
      return;
    case kMcr: {
      bool was_loop = u.mcr & kMcrLoop;
      u.mcr = value & 0x1F;
      drive_outputs(u);
      // Sampling after MCR is stored lets loopback changes show up in MSR at once.
      sample_modem(u);
      // Switching loopback changes where a held byte goes, so one that the line refused may now
      // leave.
      if (was_loop != bool(u.mcr & kMcrLoop)) transmit(u);
      return;
    }
    case kLsr:
    case kMsr:
      return;  // status registers: writes have no defined effect
    default:
      u.scr = value;
      return;
  }
}

void uart_poll(Uart& u) {
  sample_modem(u);
  if (u.tsr_full) transmit(u);
  if (!u.line || (u.mcr & kMcrLoop)) return;
  u.lsr |= u.line->take_line_errors() & kLsrErrors;
  // At most one byte is taken per poll, and only into a free register, so line input waits instead
  // of overrunning.
  if (!(u.lsr & kLsrDr)) {
    int byte = u.line->receive();
    if (byte >= 0) receive_byte(u, uint8_t(byte));
  }
}

void uart_attach(Uart& u, std::unique_ptr<line::Line> line) {
  u.line = std::move(line);
  // Forgetting what the old line was told makes the next LCR and MCR writes reach the new one.
  u.line_configured = false;
  u.line_outputs_known = false;
  u.msr = (u.msr & 0x0F) | modem_inputs(u);
}

}  // namespace pc
