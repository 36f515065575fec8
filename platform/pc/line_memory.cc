/*
 * Keeps a line's whole state in memory: feed queues bytes that receive hands out in order, and
 * send collects what was written, so a test can script one side and inspect the other.
 */
#include "platform/pc/line.h"

namespace line {

void MemoryLine::configure(uint32_t new_rate, uint8_t new_lcr) {
  rate = new_rate;
  lcr = new_lcr;
}

void MemoryLine::send(uint8_t byte) { sent.push_back(char(byte)); }

int MemoryLine::receive() {
  if (incoming.empty()) return -1;
  uint8_t byte = incoming.front();
  incoming.pop_front();
  return byte;
}

bool MemoryLine::carrier() { return carrier_on; }

void MemoryLine::set_dtr_rts(bool new_dtr, bool new_rts) {
  dtr = new_dtr;
  rts = new_rts;
}

uint8_t MemoryLine::modem_inputs() {
  return (cts ? 0x10 : 0) | (dsr ? 0x20 : 0) | (ri ? 0x40 : 0) |
         (carrier_on ? 0x80 : 0);
}

// Reading clears the errors, so each is reported once.
uint8_t MemoryLine::take_line_errors() {
  uint8_t taken = errors;
  errors = 0;
  return taken;
}

void MemoryLine::feed(const std::string& bytes) {
  incoming.insert(incoming.end(), bytes.begin(), bytes.end());
}

}  // namespace line
