/*
 * Checks carrier detection and what a lost carrier does to SEND_STR, on an in-memory line whose
 * carrier_on the tests switch. The driver is started first, since that yields the line to
 * manipulate. A change in mid-call is staged by an idle callback that compares the clock with a
 * deadline while the driver pauses. Results come from return values, CARRIER_FLAG, wait counters,
 * traced port reads, captured output and the bytes the line received.
 */
#include <string>

#include "testsupport/driver_fixture.h"

using namespace torvell;

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using Carrier = DriverTest;

TEST_F(Carrier, IsdcdGivesBit7OfTheModemStatus) {
  line::MemoryLine* line = start_driver(2);
  EXPECT_EQ(ISDCD(), 0x80);
  line->carrier_on = false;
  EXPECT_EQ(ISDCD(), 0);
}

TEST_F(Carrier, LossIsAcceptedOnlyAfterASecondReading) {
  struct Case {
    const char* name;
    int16_t flag_before;
    int on_after_ms;  // < 0: stays off
    int result;
    // A pause is expected only when the flag was set and the first reading finds no carrier; with
    // the flag clear, one reading decides.
    uint64_t paused_ms;
    size_t readings;
  };
  for (const Case& c : {Case{"off once, on 10 ms later", 1, 10, 1, 10, 2},
                        Case{"off twice", 1, -1, 0, 10, 2},
                        Case{"already lost: one reading", 0, 5, 0, 0, 1},
                        Case{"returning carrier at once", 0, 0, 1, 0, 1},
                        Case{"present", 1, 0, 1, 0, 1}}) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per TEST_F, so each case resets the machine and driver itself.
    pc::reset();
    RESET_DRIVER_STATE();
    line::MemoryLine* line = start_driver(1);
    // With -1 the cast wraps and on_at becomes now - 1, so the callback must test the sign first.
    uint64_t on_at = clk::now_ms() + static_cast<uint64_t>(c.on_after_ms);
    line->carrier_on = c.on_after_ms == 0;
    pc::set_idle_callback([&] {
      if (c.on_after_ms >= 0 && clk::now_ms() >= on_at) line->carrier_on = true;
    });
    DRIVER.CARRIER_FLAG = c.flag_before;
    clk::reset_wait_counters();
    start_trace();
    EXPECT_EQ(ISCARRIER(), c.result);
    stop_trace();
    EXPECT_EQ(DRIVER.CARRIER_FLAG, c.result);
    EXPECT_EQ(clk::waited_ms(), c.paused_ms);
    // Readings of the modem status by the program, not by the handler
    // serving a change of it.
    size_t readings = 0;
    for (const pc::PortAccess& a : trace)
      if (!a.write && a.port == DRIVER.PORT_MSR && a.interrupts_enabled) ++readings;
    EXPECT_EQ(readings, c.readings);
  }
}

TEST_F(Carrier, SendStrPacesEchoesAndSends) {
  line::MemoryLine* line = start_driver(1);
  clk::reset_wait_counters();
  CaptureStdout();
  SEND_STR("Hi there");
  std::string shown = GetCapturedStdout();
  EXPECT_EQ(shown, "Hi there");
  EXPECT_EQ(line->sent, "Hi there");
  EXPECT_EQ(clk::wait_count(), 8u);
  EXPECT_EQ(clk::waited_ms(), 8u * 5u);
}

TEST_F(Carrier, SendStrWithoutCarrierStopsAfterTheFirstCharacter) {
  line::MemoryLine* line = start_driver(1);
  line->carrier_on = false;
  CaptureStdout();
  SEND_STR("Hello");
  std::string shown = GetCapturedStdout();
  run_ms(10);
  EXPECT_EQ(shown, "H");
  EXPECT_EQ(line->sent, "H");
  EXPECT_EQ(DRIVER.CARRIER_FLAG, 0);
}

TEST_F(Carrier, SendStrStopsWhereTheCarrierIsLost) {
  line::MemoryLine* line = start_driver(1);
  // Lost while the third character's pause runs.
  uint64_t lost_at = clk::now_ms() + 12;
  // At 5 ms a character, 12 ms falls in the pause from 10 to 15, and 'd' still goes out before the
  // loss ends the string.
  pc::set_idle_callback([&] {
    if (clk::now_ms() >= lost_at) line->carrier_on = false;
  });
  CaptureStdout();
  SEND_STR("abcdef");
  std::string shown = GetCapturedStdout();
  EXPECT_EQ(shown, "abcd");
  EXPECT_EQ(line->sent, "abcd");
}

}  // namespace
