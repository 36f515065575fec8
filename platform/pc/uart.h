// One 8250/16450 UART: its registers, its interrupt output and its line side.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/line.h"

namespace pc {

// Register offsets from the base address.
enum UartRegister : int {
  kRbrThr = 0,  // divisor low byte while LCR bit 7 is set
  kIer = 1,     // divisor high byte while LCR bit 7 is set
  kIirFcr = 2,
  kLcr = 3,
  kMcr = 4,
  kLsr = 5,
  kMsr = 6,
  kScr = 7,
};

constexpr uint8_t kIerReceived = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04,
                  kIerModem = 0x08;
constexpr uint8_t kIirModem = 0x00, kIirNone = 0x01, kIirThre = 0x02,
                  kIirReceived = 0x04, kIirLineStatus = 0x06;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04,
                  kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrPe = 0x04, kLsrFe = 0x08,
                  kLsrBi = 0x10, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kLsrErrors = kLsrOe | kLsrPe | kLsrFe | kLsrBi;
constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04,
                  kMsrDdcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20,
                  kMsrRi = 0x40, kMsrDcd = 0x80;

// The UART's clock divided by 16: the rate at divisor 1.
constexpr uint32_t kUartBaseRate = 115200;

struct Uart {
  uint8_t rbr = 0;
  uint8_t thr = 0;
  uint8_t tsr = 0;        // transmitter shift register
  bool tsr_full = false;  // a byte the line has not taken yet
  uint8_t ier = 0;
  uint8_t lcr = 0;
  uint8_t mcr = 0;
  uint8_t lsr = kLsrThre | kLsrTemt;
  uint8_t msr = 0;
  uint8_t scr = 0;
  uint16_t divisor = 12;
  // The transmitter-empty interrupt condition: set when the holding register
  // empties (or its interrupt is enabled while it is empty), cleared by an
  // IIR read that reports it and by writing THR.
  bool thr_ipending = false;

  std::unique_ptr<line::Line> line;
  // What the line was last told, so that it hears only of changes.
  bool line_configured = false;
  uint32_t line_rate = 0;
  uint8_t line_lcr = 0;
  bool line_outputs_known = false;
  bool line_dtr = false, line_rts = false;
};

// Register access by offset (0..7); reads have the side effects of the chip.
uint8_t uart_read(Uart& u, int reg);
void uart_write(Uart& u, int reg, uint8_t value);

// The interrupt identification by priority: line status, received data,
// transmitter empty, modem status; kIirNone when nothing enabled is pending.
uint8_t uart_iir(const Uart& u);
// The interrupt line as the PC sees it: pending and gated by OUT2.
bool uart_irq(const Uart& u);

// The line side: modem inputs, a received byte when RBR is free, and a byte
// waiting in the shift register when the line now takes it.
void uart_poll(Uart& u);

// Connects a line (nullptr: none). Its modem inputs are taken as they are,
// without delta bits; nothing is driven onto it until the UART is programmed.
void uart_attach(Uart& u, std::unique_ptr<line::Line> line);

}  // namespace pc
