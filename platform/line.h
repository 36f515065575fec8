// The line side of a UART: a host serial device, a pseudo-terminal, an
// inherited descriptor, or an in-memory line for tests.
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
};

// Opens the device behind COM n: DOSCOM<n>, default /dev/ttyS<n-1>; "fd:N"
// uses inherited descriptor N. On failure returns nullptr and sets error to
// a one-line reason.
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

  void feed(const std::string& bytes);

  std::deque<uint8_t> incoming;
  std::string sent;
  bool carrier_on = true;
  bool dtr = false, rts = false;
  uint32_t rate = 0;
  uint8_t lcr = 0;
};

}  // namespace line
