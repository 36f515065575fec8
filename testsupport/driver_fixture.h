// A fresh emulated machine on the virtual clock for each driver test, with
// an in-memory line on the port under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "torvell/driver.h"

namespace pc {
// Port accesses in failure messages: "R 3FA=02", "W 020=20".
inline void PrintTo(const PortAccess& a, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof text, "%c %03X=%02X", a.write ? 'W' : 'R', a.port, a.value);
  *os << text;
}
}  // namespace pc

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    clk::use_virtual();
    clk::reset_wait_counters();
    pc::reset();
    torvell::RESET_DRIVER_STATE();
  }
  void TearDown() override {
    pc::reset();
    clk::use_real();
  }

  template <class L = line::MemoryLine>
  L* attach_line(int com) {
    auto owned = std::make_unique<L>();
    L* raw = owned.get();
    pc::attach(com, std::move(owned));
    return raw;
  }

  // Starts the driver on COM com at rate with a line attached.
  template <class L = line::MemoryLine>
  L* start_driver(int com, uint32_t rate = 2400) {
    L* raw = attach_line<L>(com);
    torvell::DRIVER.COM_PORT = static_cast<int16_t>(com);
    torvell::DRIVER.BAUD_RATE = rate;
    torvell::INITIALIZE_COM_PORT();
    return raw;
  }

  // Records every port access until stop_trace.
  void start_trace() {
    trace.clear();
    pc::trace_ports(&trace);
  }
  void stop_trace() { pc::trace_ports(nullptr); }

  // Lets the machine run for ms of virtual time.
  static void run_ms(uint32_t ms) { clk::delay_ms(ms); }

  std::vector<pc::PortAccess> trace;
};
