// The line side of a UART: a host serial device, a pseudo-terminal, an
// inherited descriptor, a TCP caller, or an in-memory line for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace line {

class Line {
 public:
  virtual ~Line() = default;
  // Line settings as the UART is programmed: rate from the divisor, data
  // bits, parity and stop bits from LCR.
  virtual void configure(uint32_t rate, uint8_t lcr) = 0;
  // Sends one byte (non-blocking as far as the line allows).
  virtual void send(uint8_t byte) = 0;
  // A received byte, if one is waiting; -1 otherwise. Never blocks.
  virtual int receive() = 0;
  // Carrier detect.
  virtual bool carrier() = 0;
  // DTR and RTS as the UART's MCR drives them.
  virtual void set_dtr_rts(bool dtr, bool rts) = 0;

  // The modem's inputs to the UART in the bit positions of the modem status
  // register: CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80. A line without the
  // other wires reports CTS and DSR on and carrier as carrier() says.
  virtual uint8_t modem_inputs() { return 0x30 | (carrier() ? 0x80 : 0); }
  // Whether the line takes another byte now. While it does not, the UART
  // keeps the byte in its shift register and its holding register stays
  // full, so nothing is lost to a slow line.
  virtual bool ready_to_send() { return true; }
  // Receive errors seen since the last call, in the bit positions of the
  // line status register: overrun 0x02, parity 0x04, framing 0x08, break
  // 0x10.
  virtual uint8_t take_line_errors() { return 0; }
};

// The device named for COM n: DOSCOM<n>, default /dev/ttyS<n-1>.
std::string com_device(int com);
// Opens the device behind COM n: a terminal device; "fd:N", inherited
// descriptor N; "tcp:PORT" or "tcp:ADDRESS:PORT", the first caller on that
// port (the loopback address when none is given), waited for here. A
// trailing ",telnet" speaks telnet on the line. On failure returns nullptr
// and sets error to a one-line reason.
std::unique_ptr<Line> open_com(int com, std::string* error);

// A line that tests script: bytes queued with feed() are received, sent
// bytes collect in sent, carrier follows the flag.
class MemoryLine : public Line {
 public:
  void configure(uint32_t rate, uint8_t lcr) override;
  void send(uint8_t byte) override;
  int receive() override;
  bool carrier() override;
  void set_dtr_rts(bool dtr, bool rts) override;
  uint8_t modem_inputs() override;
  uint8_t take_line_errors() override;

  void feed(const std::string& bytes);

  std::deque<uint8_t> incoming;
  std::string sent;
  bool carrier_on = true;
  bool cts = true, dsr = true, ri = false;
  // Receive errors the UART reports at its next look at the line.
  uint8_t errors = 0;
  bool dtr = false, rts = false;
  uint32_t rate = 0;
  uint8_t lcr = 0;
};

}  // namespace line
