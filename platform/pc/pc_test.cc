/*
 * Drives the simulated PC through its ports, as a serial driver would, and checks when interrupts
 * arrive. The fixture resets the machine and attaches a memory line to COM1; a test then hooks a
 * vector, sets OUT2 and unmasks the IRQ before it enables a UART interrupt. The interrupt routines
 * are plain functions without captures, so they report through the global seen, which is cleared
 * before each test. Feeding the line does not interrupt by itself: a port access or a delay has to
 * poll it first.
 */
#include "platform/pc/pc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/clock.h"

namespace pc {
namespace {

constexpr uint16_t kCom1 = 0x3F8, kCom2 = 0x2F8;
// Each vector takes four bytes: IRQ 4 is vector 12, at 4 * 12 = 0x30, and IRQ 3 is vector 11, at
// 0x2C.
constexpr FarPtr kIrq4Entry{0x30, 0}, kIrq3Entry{0x2C, 0};

// What the test interrupt routines saw.
struct Seen {
  int entries = 0;
  int eois = 0;
  bool flag_inside = true;
  std::string bytes;
  uint16_t base = kCom1;
  bool drain = true;
};
Seen seen;

// Serves the UART at seen.base the way a driver must: every pending
// condition, then one end-of-interrupt.
void draining_isr() {
  ++seen.entries;
  seen.flag_inside = interrupts_enabled();
  // Each inp() polls the lines, so reading one byte lets the next one in before IIR is read again.
  // The value 0x02 needs no branch, because the IIR read itself clears that condition.
  for (;;) {
    uint8_t iir = inp(seen.base + 2);
    if (iir == 0x01) break;
    if (iir == 0x04) seen.bytes.push_back(char(inp(seen.base)));
    if (iir == 0x06) inp(seen.base + 5);
    if (iir == 0x00) inp(seen.base + 6);
  }
  // Edges made while draining are latched, but withdrawn as the UART's line falls. Ending the
  // interrupt only now therefore leaves no request behind for a second entry.
  outp(0x20, 0x20);
  ++seen.eois;
}

// Acknowledges the controller but leaves the UART's condition standing.
void lazy_isr() {
  ++seen.entries;
  outp(0x20, 0x20);
  ++seen.eois;
}

void set_vector(FarPtr entry, FarPtr value) {
  poke16(entry, value.offset);
  // The segment word sits two bytes after the offset word.
  poke16(FarPtr{uint16_t(entry.offset + 2), entry.segment}, value.segment);
}

FarPtr get_vector(FarPtr entry) {
  return FarPtr{peek16(entry),
                peek16(FarPtr{uint16_t(entry.offset + 2), entry.segment})};
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    seen = Seen{};
    auto l = std::make_unique<line::MemoryLine>();
    // The machine owns the line; this pointer dangles once reset() has run.
    line_ = l.get();
    attach(1, std::move(l));
  }
  void TearDown() override {
    clk::use_real();
    // This also drops an idle callback that refers to the finished test's locals.
    reset();
  }

  // COM1 hooked and its IRQ unmasked, the UART's interrupts still off.
  void hook_com1(Isr isr) {
    set_vector(kIrq4Entry, isr_address(isr));
    // 0x0B sets DTR, RTS and OUT2; without OUT2 the UART's interrupt never reaches the controller.
    outp(kCom1 + 4, 0x0B);
    // Clearing bit 4 unmasks IRQ 4 and leaves the other lines as they were.
    outp(0x21, inp(0x21) & ~0x10);
  }

  line::MemoryLine* line_;
};

TEST_F(MachineTest, EveryVectorStartsWithADistinctOwnerAndResetRestoresIt) {
  std::set<std::pair<uint16_t, uint16_t>> owners;
  for (int n = 0; n < 256; ++n) {
    FarPtr v = get_vector(FarPtr{uint16_t(4 * n), 0});
    EXPECT_TRUE(v == power_on_vector(n)) << n;
    owners.insert({v.segment, v.offset});
  }
  EXPECT_EQ(owners.size(), 256u);

  set_vector(kIrq3Entry, isr_address(&draining_isr));
  EXPECT_FALSE(get_vector(kIrq3Entry) == power_on_vector(0x0B));
  reset();
  EXPECT_TRUE(get_vector(kIrq3Entry) == power_on_vector(0x0B));
}

TEST_F(MachineTest, VectorTableIsMemoryAddressedBySegmentAndOffset) {
  poke16(FarPtr{0x000C, 0x0002}, 0x1234);  // 0002:000C is 0000:002C
  EXPECT_EQ(peek16(kIrq3Entry), 0x1234);
  // The low byte 0xAA lands at 0x03FF, and 0xBB falls outside the table. Reading the word at
  // 0x03FE shows 0xAA as its high byte.
  poke16(FarPtr{0x03FF, 0}, 0xBBAA);  // the last byte; the next is unmapped
  EXPECT_EQ(peek16(FarPtr{0x03FE, 0}) >> 8, 0xAA);
  EXPECT_EQ(peek16(FarPtr{0x0400, 0}), 0xFFFF);
}

TEST_F(MachineTest, RoutineAddressesAreStableAndDistinct) {
  FarPtr a = isr_address(&draining_isr);
  FarPtr b = isr_address(&lazy_isr);
  EXPECT_TRUE(a == isr_address(&draining_isr));
  EXPECT_FALSE(a == b);
  for (int n = 0; n < 256; ++n) EXPECT_FALSE(a == power_on_vector(n));
}

TEST_F(MachineTest, DeliveredAfterThePortAccessWithInterruptsOffInside) {
  hook_com1(&draining_isr);
  EXPECT_EQ(seen.entries, 0);
  outp(kCom1 + 1, 0x02);  // THRE enabled while empty
  EXPECT_EQ(seen.entries, 1);
  EXPECT_FALSE(seen.flag_inside);
  EXPECT_TRUE(interrupts_enabled()) << "flag not restored on return";
  EXPECT_EQ(inp(0x20), 0) << "request left in the controller";
}

TEST_F(MachineTest, HeldWhileDisabledAndDeliveredAtEnable) {
  hook_com1(&draining_isr);
  disable();
  outp(kCom1 + 1, 0x02);
  // A port access with the flag off must not deliver the pending request either.
  inp(kCom1 + 5);
  EXPECT_EQ(seen.entries, 0);
  enable();
  EXPECT_EQ(seen.entries, 1);
}

TEST_F(MachineTest, MaskedIrqIsNotDelivered) {
  hook_com1(&draining_isr);
  outp(0x21, inp(0x21) | 0x10);
  outp(kCom1 + 1, 0x02);
  EXPECT_EQ(seen.entries, 0);
  // The request stayed latched behind the mask, so the unmasking write itself delivers it.
  outp(0x21, inp(0x21) & ~0x10);
  EXPECT_EQ(seen.entries, 1);
}

TEST_F(MachineTest, HandlerDrainsEveryByteInOneEntryWithOneEoi) {
  hook_com1(&draining_isr);
  outp(kCom1 + 1, 0x01);
  line_->feed("hello");
  // This access polls in the first byte and so starts the interrupt; the routine's own accesses
  // fetch the other four.
  inp(kCom1 + 5);
  EXPECT_EQ(seen.bytes, "hello");
  EXPECT_EQ(seen.entries, 1);
  EXPECT_EQ(seen.eois, 1);
  line_->feed("!");
  inp(kCom1 + 5);
  EXPECT_EQ(seen.bytes, "hello!");
  EXPECT_EQ(seen.entries, 2);
}

TEST_F(MachineTest, ConditionLeftStandingRaisesNoSecondRequest) {
  hook_com1(&lazy_isr);
  outp(kCom1 + 1, 0x02);
  EXPECT_EQ(seen.entries, 1);
  for (int i = 0; i < 3; ++i) inp(kCom1 + 5);
  EXPECT_EQ(seen.entries, 1);
  // This read clears the transmitter condition, so the IRQ line falls. Sending a byte then empties
  // the holding register again and raises it.
  EXPECT_EQ(inp(kCom1 + 2), 0x02) << "the UART still asks";
  // Once the line has dropped, the next condition is a new edge.
  outp(kCom1, 'x');
  EXPECT_EQ(seen.entries, 2);
  EXPECT_EQ(line_->sent, "x");
}

TEST_F(MachineTest, NoEndOfInterruptHoldsOffTheIrq) {
  set_vector(kIrq4Entry, isr_address(+[] { ++seen.entries; }));
  outp(kCom1 + 4, 0x08);
  outp(0x21, 0xEF);
  outp(kCom1 + 1, 0x02);
  EXPECT_EQ(seen.entries, 1);
  inp(kCom1 + 2);  // the UART's line drops, then rises again
  // The new edge is latched, but IRQ 4 is still in service, so it waits for the end-of-interrupt
  // write below.
  outp(kCom1, 'x');
  EXPECT_EQ(seen.entries, 1);
  outp(0x20, 0x20);
  EXPECT_EQ(seen.entries, 2);
}

TEST_F(MachineTest, Out2OffKeepsTheIrqQuiet) {
  hook_com1(&draining_isr);
  outp(kCom1 + 4, 0x03);
  outp(kCom1 + 1, 0x02);
  EXPECT_EQ(seen.entries, 0);
  // The transmitter condition was pending all along; turning OUT2 on lets it through as a rising
  // edge.
  outp(kCom1 + 4, 0x0B);
  EXPECT_EQ(seen.entries, 1);
}

TEST_F(MachineTest, InterruptOnAnOwnersVectorIsEndedAndMasked) {
  outp(kCom1 + 4, 0x08);
  outp(0x21, 0xEF);
  outp(kCom1 + 1, 0x02);
  EXPECT_EQ(stray_interrupts(), 1u);
  // The default owner put back the mask bit: 0xEF | 0x10 is 0xFF.
  EXPECT_EQ(inp(0x21), 0xFF);
  // 0x0B makes port 0x20 read the in-service register instead of the requests.
  outp(0x20, 0x0B);
  EXPECT_EQ(inp(0x20), 0) << "left in service";
}

TEST_F(MachineTest, DeliveredWhileADelayWaits) {
  clk::use_virtual();
  hook_com1(&draining_isr);
  outp(kCom1 + 1, 0x01);
  line_->feed("abc");
  // Nothing has polled the line since the feed, so the bytes are still on it.
  EXPECT_EQ(seen.bytes, "");
  clk::delay_ms(1);
  EXPECT_EQ(seen.bytes, "abc");
}

TEST_F(MachineTest, IdleCallbackRunsWhileADelayWaits) {
  clk::use_virtual();
  hook_com1(&draining_isr);
  outp(kCom1 + 1, 0x01);
  int calls = 0;
  set_idle_callback([&] {
    // Feeding on the fifth call puts the byte in the middle of the delay.
    if (++calls == 5) line_->feed("z");
  });
  clk::delay_ms(10);
  EXPECT_GE(calls, 10);
  EXPECT_EQ(seen.bytes, "z");
  // What the callback scripts reaches the program in the same tick.
  set_idle_callback([&] { line_->feed("y"); });
  // Even a zero delay must run the idle hook, and exactly once here, or more than one "y" would
  // arrive.
  clk::delay_ms(0);
  EXPECT_EQ(seen.bytes, "zy");
}

TEST_F(MachineTest, PortTraceRecordsAccessesInOrderWithTheFlag) {
  hook_com1(&draining_isr);
  std::vector<PortAccess> log;
  trace_ports(&log);
  disable();
  outp(kCom1 + 3, 0x03);
  enable();
  uint8_t ier = inp(kCom1 + 1);
  outp(kCom1 + 1, 0x02);  // the interrupt's accesses follow this write
  trace_ports(nullptr);
  inp(0x21);
  // Three accesses come from the test and three from the routine: IIR with 0x02, IIR with 0x01,
  // and the end-of-interrupt. enable() touches no port, and the last read comes after tracing
  // stopped.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_TRUE(log[0] == (PortAccess{true, kCom1 + 3, 0x03}));
  // Equality leaves the flag out, so it needs a check of its own.
  EXPECT_FALSE(log[0].interrupts_enabled);
  EXPECT_TRUE(log[1] == (PortAccess{false, kCom1 + 1, ier}));
  EXPECT_TRUE(log[1].interrupts_enabled);
  EXPECT_TRUE(log[2] == (PortAccess{true, kCom1 + 1, 0x02}));
  EXPECT_TRUE(log[3] == (PortAccess{false, kCom1 + 2, 0x02}));
  EXPECT_FALSE(log[3].interrupts_enabled) << "inside the interrupt";
  EXPECT_TRUE(log[4] == (PortAccess{false, kCom1 + 2, 0x01}));
  EXPECT_TRUE(log[5] == (PortAccess{true, 0x20, 0x20}));
}

TEST_F(MachineTest, UnusedPortsReadAsFloatingBus) {
  EXPECT_EQ(inp(0x2A0), 0xFF);
  outp(0x2A0, 1);
}

TEST_F(MachineTest, RewiredUartAnswersAtItsNewBaseAndIrq) {
  // COM3 normally sits at 0x3E8 and is unplugged by this, so accesses there reach COM1's UART.
  wire(1, 0x3E8, 5);
  // IRQ 5 is vector 13, at 4 * 13 = 0x34.
  set_vector(FarPtr{0x34, 0}, isr_address(&draining_isr));
  seen.base = 0x3E8;
  outp(0x3E8 + 4, 0x0B);
  outp(0x21, 0xDF);
  outp(0x3E8, 'w');
  EXPECT_EQ(line_->sent, "w");
  outp(0x3E8 + 1, 0x02);
  EXPECT_EQ(seen.entries, 1);
  EXPECT_EQ(inp(kCom1 + 5), 0xFF) << "COM1's old base still answers";
}

TEST_F(MachineTest, ComPortsAreIndependent) {
  auto l2 = std::make_unique<line::MemoryLine>();
  line::MemoryLine* line2 = l2.get();
  attach(2, std::move(l2));
  EXPECT_EQ(attached(2), line2);
  outp(kCom2, 'b');
  outp(kCom1, 'a');
  EXPECT_EQ(line_->sent, "a");
  EXPECT_EQ(line2->sent, "b");
  // COM3 exists but has no line, while 5 is out of range; both give a null pointer.
  EXPECT_EQ(attached(3), nullptr);
  EXPECT_EQ(attached(5), nullptr);
}

}  // namespace
}  // namespace pc
