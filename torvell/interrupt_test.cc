#include <algorithm>
#include <string>

#include "testsupport/driver_fixture.h"

using namespace torvell;

namespace {

using Handler = DriverTest;

const pc::PortAccess kEoi{true, 0x20, 0x20};

TEST_F(Handler, ServesEveryPendingConditionBeforeOneEndOfInterrupt) {
  line::MemoryLine* line = start_driver(1);
  ASSERT_EQ(DRIVER.SOUT_BUSY, 0);

  // With interrupts off, a receive error, a received byte, a carrier change
  // and a byte handed to the transmitter all become pending together.
  pc::disable();
  line->errors = 0x08;
  line->feed("A");
  line->carrier_on = false;
  pc::outp(DRIVER.PORT_BASE, 'x');
  start_trace();
  pc::enable();
  stop_trace();

  EXPECT_EQ(std::count(trace.begin(), trace.end(), kEoi), 1);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), kEoi);
  for (const pc::PortAccess& a : trace) EXPECT_FALSE(a.interrupts_enabled);
  // The conditions in the UART's order of priority, each served, then a
  // last look that finds nothing pending.
  std::vector<uint8_t> iirs;
  for (const pc::PortAccess& a : trace)
    if (!a.write && a.port == 0x3FA) iirs.push_back(a.value);
  EXPECT_EQ(iirs, (std::vector<uint8_t>{0x06, 0x04, 0x02, 0x00, 0x01}));
  char* got = INCOM();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got[0], 'A');
  EXPECT_EQ(DRIVER.SOUT_BUSY, 0);
  EXPECT_EQ(line->sent, "x");
}

TEST_F(Handler, ModemStatusChangeStartsAnIdleTransmitter) {
  line::MemoryLine* line = start_driver(1);
  // A byte queued while the transmitter is idle, as when the interrupt
  // comes between STORE_SOUT_BUFFER's queueing and its test of SOUT_BUSY.
  pc::disable();
  DRIVER.SOUT_BUFFER[DRIVER.SOUT_IN] = 'q';
  ++DRIVER.SOUT_IN;
  line->carrier_on = false;
  pc::inp(0x21);
  start_trace();
  pc::enable();
  stop_trace();
  const std::vector<pc::PortAccess> expected = {
      {false, 0x3FA, 0x00}, {false, 0x3FE, 0x38}, {true, 0x3F8, 'q'},
      {false, 0x3FA, 0x02}, {false, 0x3FA, 0x01}, kEoi};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(line->sent, "q");
  EXPECT_EQ(DRIVER.SOUT_BUSY, 0);
}

TEST_F(Handler, ReceivesAndTransmitsThroughTheRings) {
  line::MemoryLine* line = start_driver(1);
  line->feed("hello");
  for (char c : std::string("world")) STORE_SOUT_BUFFER(c);
  run_ms(5);
  std::string got;
  while (char* in = INCOM()) got += in[0];
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(line->sent, "world");
  EXPECT_EQ(DRIVER.SOUT_BUSY, 0);
}

}  // namespace
