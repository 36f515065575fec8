/*
 * Checks driver start-up on an emulated UART and interrupt controller, from the divisor chosen for
 * a rate to the state left in DRIVER, the vector table and the chips. Two tests record the port
 * traffic between start_trace and stop_trace and compare it by position, so an access added or
 * moved in SETSERIAL shifts the indexes they rely on. The other two look only at the resulting
 * state. Tests that loop over cases reset both the emulated PC and DRIVER on each pass, because
 * start-up changes both.
 */
#include <vector>

#include "testsupport/driver_fixture.h"

using namespace torvell;

namespace {

// The first field tells the direction: false for a read, true for a write.
pc::PortAccess R(uint16_t port, uint8_t value) { return pc::PortAccess{false, port, value, true}; }
pc::PortAccess W(uint16_t port, uint8_t value) { return pc::PortAccess{true, port, value, true}; }

using SetSerial = DriverTest;

TEST_F(SetSerial, RatesGiveTheirDivisors) {
  struct Case {
    uint32_t rate;
    uint16_t divisor;
  };
  // Listed rates give 115200 / rate to the nearest whole number: 16800 gives 6.86, so 7. The last
  // four are not in the table and fall back to 48, which is 2400 baud; 0 cannot match because it
  // marks the table's end.
  const std::vector<Case> cases = {
      {300, 384},   {600, 192},  {1200, 96},   {2400, 48}, {4800, 24},  {7200, 16},
      {9600, 12},   {12000, 10}, {14400, 8},   {16800, 7}, {19200, 6},  {38400, 3},
      {57600, 2},   {115200, 1}, {28800, 48},  {0, 48},    {115201, 48}, {0xFFFFFFFF, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(BAUD_DIVISOR(c.rate), c.divisor);

    pc::reset();
    RESET_DRIVER_STATE();
    start_trace();
    line::MemoryLine* line = start_driver(1, c.rate);
    stop_trace();
    // The latch bytes, high then low, go out while LCR has the latch on.
    const std::vector<pc::PortAccess>& t = trace;
    // Entries 0 and 1 are the read and write that turn the interrupt enables off, so the latch
    // sequence starts at index 2.
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(t[2], W(0x3FB, 0x80));
    EXPECT_EQ(t[3], W(0x3F9, static_cast<uint8_t>(c.divisor >> 8)));
    EXPECT_EQ(t[4], W(0x3F8, static_cast<uint8_t>(c.divisor & 0xFF)));
    // The emulated UART runs its line at what the divisor gives.
    EXPECT_EQ(line->rate, 115200u / c.divisor);
    EXPECT_EQ(line->lcr, 0x03);
  }
}

TEST_F(SetSerial, ProgramsThePortsInOrder) {
  attach_line(2);
  DRIVER.COM_PORT = 2;
  DRIVER.BAUD_RATE = 300;
  start_trace();
  INITIALIZE_COM_PORT();
  stop_trace();
  const std::vector<pc::PortAccess>& t = trace;
  // SETSERIAL makes 17 port accesses up to its last write to IER; installing the vector before
  // them goes through memory, not ports.
  ASSERT_GE(t.size(), 17u);

  // What a register reads as is up to the emulated chip, so those values are taken from the trace
  // itself and each masked write is worked out from the read before it. 300 baud gives divisor
  // 384, or 0x180: 0x01 goes to 0x2F9, then 0x80 to 0x2F8.
  std::vector<pc::PortAccess> expected = {
      R(0x2F9, t[0].value),
      W(0x2F9, static_cast<uint8_t>(t[0].value & 0xF0)),
      W(0x2FB, 0x80),
      W(0x2F9, 0x01),
      W(0x2F8, 0x80),
      W(0x2FB, 0x03),
      R(0x2FE, t[6].value),
      R(0x2FA, t[7].value),
      R(0x2F8, t[8].value),
      R(0x2FD, t[9].value),
      W(0x2FA, 0x00),
      R(0x2FC, t[11].value),
      W(0x2FC, static_cast<uint8_t>((t[11].value & 0xEF) | 0x0B)),
      R(0x21, t[13].value),
      W(0x21, static_cast<uint8_t>(t[13].value & ~0x08)),
      R(0x2F9, t[15].value),
      W(0x2F9, static_cast<uint8_t>(t[15].value | 0x0F)),
  };
  std::vector<pc::PortAccess> start(t.begin(), t.begin() + 17);
  EXPECT_EQ(start, expected);
  // The 8259's mask is read and written with interrupts off.
  EXPECT_FALSE(t[13].interrupts_enabled);
  EXPECT_FALSE(t[14].interrupts_enabled);
  EXPECT_TRUE(pc::interrupts_enabled());
  // Everything after that is the handler serving what the UART raised.
  EXPECT_EQ(clk::waited_ms(), 10u);
}

TEST_F(SetSerial, Com2UsesItsAddressIrqAndVector) {
  // Read before the driver starts, since starting it overwrites both words. IRQ 3 has its entry at
  // 0x20 + 4 * 3 = 0x2C, offset first and segment two bytes on.
  pc::FarPtr before{pc::peek16({0x2C, 0}), pc::peek16({0x2E, 0})};
  start_driver(2);
  EXPECT_EQ(DRIVER.PORT_BASE, 0x2F8);
  EXPECT_EQ(DRIVER.PORT_MSR, 0x2FE);
  EXPECT_EQ(DRIVER.IRQ_MASK_BIT, 0x08);
  EXPECT_EQ(DRIVER.IRQ_UNMASK, 0xF7);
  EXPECT_EQ(DRIVER.VECTOR_ENTRY, (pc::FarPtr{0x2C, 0}));
  EXPECT_EQ(DRIVER.OLD_COM_VECTOR, before);
  pc::FarPtr handler = pc::isr_address(ASYNC_INTR_HANDLER);
  EXPECT_EQ(pc::peek16({0x2C, 0}), handler.offset);
  EXPECT_EQ(pc::peek16({0x2E, 0}), handler.segment);
  EXPECT_EQ(pc::inp(0x21) & 0x08, 0);
  EXPECT_EQ(pc::inp(0x2F9) & 0x0F, 0x0F);
  // 0x1B covers loopback (0x10) as well as DTR, RTS and OUT2, so this also proves loopback is off.
  EXPECT_EQ(pc::inp(0x2FC) & 0x1B, 0x0B);
}

TEST_F(SetSerial, OverriddenAddressTakesTheFirstMatchingIrq) {
  struct Case {
    int com;
    uint16_t base;
    uint16_t irq;
    uint8_t mask_bit;
    uint16_t vector;
  };
  // COM3 moved to COM2's address finds COM2's entry first and uses IRQ 3;
  // COM2 moved to COM3's address is its own first match and uses IRQ 5.
  for (const Case& c : {Case{3, 0x2F8, 5, 0x08, 0x2C}, Case{2, 0x3E8, 5, 0x20, 0x34}}) {
    SCOPED_TRACE(c.com);
    pc::reset();
    RESET_DRIVER_STATE();
    DRIVER.COM_BASE_TABLE[c.com - 1] = c.base;
    DRIVER.COM_IRQ_TABLE[c.com - 1] = c.irq;
    // The emulated card belongs at the address in use, not at the COM number asked for: COM3 moved
    // to 0x2F8 talks to COM2's card.
    attach_line(c.base == 0x2F8 ? 2 : 3);
    DRIVER.COM_PORT = static_cast<int16_t>(c.com);
    DRIVER.BAUD_RATE = 2400;
    uint8_t mask_before = pc::inp(0x21);
    INITIALIZE_COM_PORT();
    EXPECT_EQ(DRIVER.PORT_BASE, c.base);
    EXPECT_EQ(DRIVER.IRQ_MASK_BIT, c.mask_bit);
    EXPECT_EQ(DRIVER.VECTOR_ENTRY, (pc::FarPtr{c.vector, 0}));
    // Only the port's own bit is cleared; the other lines keep the mask they had.
    EXPECT_EQ(pc::inp(0x21), mask_before & ~c.mask_bit);
    pc::FarPtr handler = pc::isr_address(ASYNC_INTR_HANDLER);
    EXPECT_EQ(pc::peek16({c.vector, 0}), handler.offset);
  }
}

}  // namespace
