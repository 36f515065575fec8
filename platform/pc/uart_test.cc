/*
 * Tests one UART directly through its register functions, with no ports or interrupt controller
 * around it. Here a register access does not poll, so each test calls uart_poll() at the point
 * where line input, modem changes or a retried byte should be noticed. The line is a memory line
 * that can also refuse output, which makes the two transmit registers visible one at a time. Many
 * reads clear what they report, so the order of the expectations is part of each test.
 */
#include "platform/pc/uart.h"

#include <gtest/gtest.h>

#include <memory>

namespace pc {
namespace {

// A line that can refuse bytes, as a host line with a full output buffer.
class SlowLine : public line::MemoryLine {
 public:
  bool ready_to_send() override { return ready; }
  bool ready = true;
};

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto l = std::make_unique<SlowLine>();
    line_ = l.get();
    uart_attach(u_, std::move(l));
  }
  uint8_t rd(int reg) { return uart_read(u_, reg); }
  void wr(int reg, uint8_t value) { uart_write(u_, reg, value); }

  // Owns the line, so line_ stays valid as long as nothing else is attached.
  Uart u_;
  SlowLine* line_;
};

TEST_F(UartTest, DivisorLatchSetsTheLineRate) {
  struct Case {
    uint8_t high, low;
    uint32_t rate;
  };
  // 0x0180 is 384, and 115200 / 384 is 300; divisor 7 shows the rounding down to 16457.
  for (Case c : {Case{0x01, 0x80, 300}, Case{0, 48, 2400}, Case{0, 12, 9600},
                 Case{0, 7, 16457}, Case{0, 1, 115200}}) {
    // Written with the latch closed, so the later check can tell whether the divisor's high byte
    // spilled into IER.
    wr(kIer, 0x05);
    wr(kLcr, kLcrDlab);
    wr(kIer, c.high);
    wr(kRbrThr, c.low);
    EXPECT_EQ(rd(kIer), c.high);
    EXPECT_EQ(rd(kRbrThr), c.low);
    EXPECT_TRUE(line_->sent.empty()) << "a divisor byte went out as data";
    wr(kLcr, 0x03);
    EXPECT_EQ(rd(kIer), 0x05) << "IER changed behind the latch";
    EXPECT_EQ(line_->rate, c.rate);
    EXPECT_EQ(line_->lcr, 0x03);
  }
}

TEST_F(UartTest, LineHearsOnlyOfSettledChanges) {
  // A call to configure() would overwrite this marker.
  line_->rate = 1;  // marks "not configured since"
  wr(kLcr, kLcrDlab);
  wr(kRbrThr, 6);
  wr(kIer, 0);
  EXPECT_EQ(line_->rate, 1u) << "configured while the latch was open";
  // Closing the latch applies divisor 6, and 115200 / 6 is 19200.
  wr(kLcr, 0x1B);  // 8 data bits, even parity
  EXPECT_EQ(line_->rate, 19200u);
  EXPECT_EQ(line_->lcr, 0x1B);
  line_->rate = 1;
  wr(kLcr, 0x1B);
  EXPECT_EQ(line_->rate, 1u) << "configured again without a change";
}

// Loopback raises all four conditions at once: a transmitter-empty
// interrupt, a received byte, an overrun and a CTS change.
TEST_F(UartTest, IirReportsByPriorityAndEachConditionClearsItsOwnWay) {
  wr(kMcr, kMcrLoop | kMcrOut2);
  // Entering loopback dropped CTS and DSR; this read throws those change bits away so that only
  // the later CTS change counts.
  rd(kMsr);
  wr(kIer, 0x0F);
  wr(kRbrThr, 'a');
  // 'a' is still unread when 'b' loops back, which causes the overrun.
  wr(kRbrThr, 'b');
  wr(kMcr, kMcrLoop | kMcrOut2 | kMcrRts);

  EXPECT_EQ(rd(kIirFcr), kIirLineStatus);
  EXPECT_EQ(rd(kIirFcr), kIirLineStatus) << "reading IIR cleared line status";
  // This read clears the overrun but not data ready, so received data is reported next.
  EXPECT_EQ(rd(kLsr), kLsrDr | kLsrOe | kLsrThre | kLsrTemt);
  EXPECT_EQ(rd(kIirFcr), kIirReceived);
  EXPECT_EQ(rd(kRbrThr), 'b');
  EXPECT_EQ(rd(kIirFcr), kIirThre);
  EXPECT_EQ(rd(kIirFcr), kIirModem) << "reading IIR kept THRE pending";
  EXPECT_EQ(rd(kMsr), kMsrCts | kMsrDcd | kMsrDcts);
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  EXPECT_FALSE(uart_irq(u_));
}

TEST_F(UartTest, IirReadThatReportsSomethingElseLeavesThrePending) {
  wr(kIer, kIerReceived | kIerThre);
  line_->feed("x");
  uart_poll(u_);
  EXPECT_EQ(rd(kIirFcr), kIirReceived);
  EXPECT_EQ(rd(kRbrThr), 'x');
  EXPECT_EQ(rd(kIirFcr), kIirThre);
  EXPECT_EQ(rd(kIirFcr), kIirNone);
}

TEST_F(UartTest, ThreRaisedWhenEnabledWhileEmpty) {
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  wr(kIer, kIerThre);
  EXPECT_EQ(rd(kIirFcr), kIirThre);
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  // The condition was already reported by the IIR read, and an unchanged enable bit must not bring
  // it back.
  wr(kIer, kIerThre);  // no change: no new interrupt
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  wr(kIer, 0);
  wr(kIer, kIerThre);
  EXPECT_EQ(rd(kIirFcr), kIirThre);
}

TEST_F(UartTest, ThreFollowsTheHoldingRegisterWhenTheLineIsSlow) {
  wr(kIer, kIerThre);
  line_->ready = false;
  wr(kRbrThr, 'x');  // straight into the shift register, which waits
  // Only the holding register is empty: TEMT stays clear while 'x' waits in the shift register.
  EXPECT_EQ(rd(kLsr), kLsrThre);
  EXPECT_EQ(rd(kIirFcr), kIirThre);
  wr(kRbrThr, 'y');
  EXPECT_EQ(rd(kLsr), 0);
  EXPECT_EQ(rd(kIirFcr), kIirNone) << "THR write left THRE pending";
  // Turning the enable bit off and on raises the condition only if THRE is set, and 'y' still
  // fills the holding register.
  wr(kIer, 0);
  wr(kIer, kIerThre);
  EXPECT_EQ(rd(kIirFcr), kIirNone) << "THRE raised while THR is full";
  uart_poll(u_);
  EXPECT_EQ(line_->sent, "");
  line_->ready = true;
  // One poll sends 'x', moves 'y' up and sends it too, which also raises the transmitter condition
  // again.
  uart_poll(u_);
  EXPECT_EQ(line_->sent, "xy");
  EXPECT_EQ(rd(kLsr), kLsrThre | kLsrTemt);
  EXPECT_EQ(rd(kIirFcr), kIirThre);
}

TEST_F(UartTest, ModemDeltasSetOnChangeAndClearedByReading) {
  wr(kIer, kIerModem);
  EXPECT_EQ(rd(kMsr), kMsrCts | kMsrDsr | kMsrDcd) << "attach made deltas";
  line_->carrier_on = false;
  line_->cts = false;
  uart_poll(u_);
  EXPECT_EQ(rd(kIirFcr), kIirModem);
  // Levels and change bits come in one value; the second read shows that only the change bits were
  // cleared.
  EXPECT_EQ(rd(kMsr), kMsrDsr | kMsrDcts | kMsrDdcd);
  EXPECT_EQ(rd(kMsr), kMsrDsr);
  EXPECT_EQ(rd(kIirFcr), kIirNone);

  line_->ri = true;  // ring indicator: only its trailing edge counts
  uart_poll(u_);
  // RI has risen, yet no change bit appears until it falls again.
  EXPECT_EQ(rd(kMsr), kMsrDsr | kMsrRi);
  line_->ri = false;
  line_->dsr = false;
  uart_poll(u_);
  EXPECT_EQ(rd(kMsr), kMsrTeri | kMsrDdsr);
  line_->carrier_on = true;
  uart_poll(u_);
  EXPECT_EQ(rd(kMsr), kMsrDcd | kMsrDdcd);
}

TEST_F(UartTest, LineStatusErrorsClearedByReadingLsr) {
  wr(kMcr, kMcrLoop);
  wr(kIer, kIerLineStatus);
  wr(kRbrThr, 1);
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  // The first byte was never read, so the second one overruns it.
  wr(kRbrThr, 2);
  EXPECT_EQ(rd(kIirFcr), kIirLineStatus);
  EXPECT_EQ(rd(kLsr), kLsrDr | kLsrOe | kLsrThre | kLsrTemt);
  EXPECT_EQ(rd(kLsr), kLsrDr | kLsrThre | kLsrTemt);
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  EXPECT_EQ(rd(kRbrThr), 2) << "the newest byte is kept";
  EXPECT_EQ(rd(kLsr), kLsrThre | kLsrTemt);
}

TEST_F(UartTest, LineErrorsReportedUntilLsrIsRead) {
  wr(kIer, kIerLineStatus | kIerReceived);
  // 0x80 lies outside the error mask and must not show up in LSR.
  line_->errors = kLsrFe | kLsrBi | 0x80;  // only error bits count
  line_->feed(std::string(1, '\0'));
  uart_poll(u_);
  EXPECT_EQ(rd(kIirFcr), kIirLineStatus);
  EXPECT_EQ(rd(kLsr), kLsrDr | kLsrFe | kLsrBi | kLsrThre | kLsrTemt);
  EXPECT_EQ(rd(kIirFcr), kIirReceived);
  // The line's errors were handed over once, so another poll must not bring them back.
  uart_poll(u_);
  EXPECT_EQ(rd(kLsr) & kLsrErrors, 0) << "errors reported twice";
}

TEST_F(UartTest, Out2GatesTheInterruptLine) {
  wr(kIer, kIerThre);
  // IIR reports the condition with OUT2 off; only the interrupt output is held back.
  EXPECT_EQ(uart_iir(u_), kIirThre);
  EXPECT_FALSE(uart_irq(u_));
  wr(kMcr, kMcrDtr | kMcrRts | kMcrOut1);
  EXPECT_FALSE(uart_irq(u_));
  wr(kMcr, kMcrOut2);
  EXPECT_TRUE(uart_irq(u_));
  // Reading IIR clears the condition, so the output drops although OUT2 stays on.
  rd(kIirFcr);
  EXPECT_FALSE(uart_irq(u_));
}

TEST_F(UartTest, LoopbackTurnsOutputsBackAndLeavesTheLineAlone) {
  wr(kMcr, kMcrDtr | kMcrRts);
  EXPECT_TRUE(line_->dtr && line_->rts);
  line_->feed("L");
  wr(kMcr, kMcrLoop | kMcrDtr | kMcrOut1);
  EXPECT_FALSE(line_->dtr || line_->rts) << "outputs stay driven in loopback";
  // DTR comes back as DSR and OUT1 as RI, while the line's own signals are cut off.
  EXPECT_EQ(rd(kMsr) & 0xF0, kMsrDsr | kMsrRi);
  wr(kMcr, kMcrLoop | kMcrRts | kMcrOut2);
  EXPECT_EQ(rd(kMsr) & 0xF0, kMsrCts | kMsrDcd);
  // 'L' is waiting, but polling in loopback leaves it on the line until the test leaves that mode.
  uart_poll(u_);
  EXPECT_EQ(rd(kLsr) & kLsrDr, 0) << "line byte received in loopback";
  wr(kRbrThr, 'q');
  EXPECT_EQ(rd(kRbrThr), 'q');
  EXPECT_EQ(line_->sent, "");
  wr(kMcr, kMcrDtr | kMcrRts);
  EXPECT_TRUE(line_->dtr && line_->rts);
  uart_poll(u_);
  EXPECT_EQ(rd(kRbrThr), 'L');
}

TEST_F(UartTest, ReceivedBytesWaitOnTheLineWhileRbrIsFull) {
  wr(kIer, kIerReceived);
  line_->feed("ab");
  uart_poll(u_);
  // RBR is still full, so this poll must leave 'b' on the line; the missing overrun bit below
  // confirms it.
  uart_poll(u_);
  EXPECT_EQ(rd(kLsr), kLsrDr | kLsrThre | kLsrTemt);
  EXPECT_EQ(rd(kRbrThr), 'a');
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  uart_poll(u_);
  EXPECT_EQ(rd(kIirFcr), kIirReceived);
  EXPECT_EQ(rd(kRbrThr), 'b');
  uart_poll(u_);
  EXPECT_EQ(rd(kLsr) & kLsrDr, 0);
}

TEST_F(UartTest, FifoControlIsIgnoredAndRegistersReadBack) {
  wr(kIirFcr, 0xC7);
  EXPECT_EQ(rd(kIirFcr), kIirNone);
  // Bit 7 is clear in 0x5B, so the IER accesses below reach IER and not the divisor.
  wr(kLcr, 0x5B);
  EXPECT_EQ(rd(kLcr), 0x5B);
  wr(kMcr, 0xFF);
  // MCR keeps five bits and IER four; the rest read back as zero.
  EXPECT_EQ(rd(kMcr), 0x1F);
  wr(kIer, 0xFF);
  EXPECT_EQ(rd(kIer), 0x0F);
  wr(kScr, 0xA5);
  EXPECT_EQ(rd(kScr), 0xA5);
}

TEST(UartWithoutLine, SendsIntoNothingAndHasNoCarrier) {
  Uart u;
  uart_write(u, kIer, kIerThre);
  uart_write(u, kRbrThr, 'x');
  // With no line to refuse it, the byte passes through both registers at once and the transmitter
  // ends up empty.
  EXPECT_EQ(uart_read(u, kLsr), kLsrThre | kLsrTemt);
  EXPECT_EQ(uart_read(u, kIirFcr), kIirThre);
  uart_poll(u);
  EXPECT_EQ(uart_read(u, kMsr), 0);
}

}  // namespace
}  // namespace pc
