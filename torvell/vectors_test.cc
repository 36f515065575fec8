/*
 * Checks the vector helpers on an unused-looking entry by reading memory directly, then starts and
 * stops the driver on each of the four ports to see that the vector, the mask and the UART's
 * interrupt enables are given back while the modem lines stay up.
 */
#include "testsupport/driver_fixture.h"

using namespace torvell;

namespace {

using Vectors = DriverTest;

TEST_F(Vectors, ReadAndWriteBothWordsOfAnEntry) {
  pc::FarPtr entry{0x30, 0};
  SET_INT_VECTOR(entry, pc::FarPtr{0x1234, 0xABCD});
  EXPECT_EQ(pc::peek16({0x30, 0}), 0x1234);
  EXPECT_EQ(pc::peek16({0x32, 0}), 0xABCD);
  EXPECT_EQ(GET_INT_VECTOR(entry), (pc::FarPtr{0x1234, 0xABCD}));
  EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(Vectors, ResetGivesThePortBack) {
  for (int com = 1; com <= 4; ++com) {
    SCOPED_TRACE(com);
    pc::reset();
    RESET_DRIVER_STATE();
    uint16_t irq = DRIVER.COM_IRQ_TABLE[com - 1];
    pc::FarPtr entry{static_cast<uint16_t>(0x20 + 4 * irq), 0};
    pc::FarPtr before = GET_INT_VECTOR(entry);
    // The line was unmasked before the driver started: it is masked after.
    pc::outp(0x21, 0x00);
    line::MemoryLine* line = start_driver(com);
    line->feed("xyz");
    STORE_SOUT_BUFFER('a');
    run_ms(20);

    RESET_MODEM_VECTORS();
    EXPECT_EQ(GET_INT_VECTOR(entry), before);
    // The mask was 0x00 before the start, so only this port's bit may be set now: IRQ 3 gives
    // 0x08.
    EXPECT_EQ(pc::inp(0x21), 1 << irq);
    uint16_t base = DRIVER.COM_BASE_TABLE[com - 1];
    EXPECT_EQ(pc::inp(base + 1) & 0x0F, 0);
    // DTR, RTS and OUT2 are still on, so the modem keeps the call.
    EXPECT_EQ(pc::inp(base + 4) & 0x0B, 0x0B);
    EXPECT_TRUE(line->dtr);
    EXPECT_TRUE(line->rts);
    EXPECT_TRUE(pc::interrupts_enabled());

    // Nothing reaches the handler any more.
    uint16_t in_before = DRIVER.SIN_IN;
    line->feed("more");
    run_ms(20);
    EXPECT_EQ(DRIVER.SIN_IN, in_before);
  }
}

}  // namespace
