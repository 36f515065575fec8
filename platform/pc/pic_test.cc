/*
 * Checks the interrupt controller alone, without a CPU or UART. The tests set input levels, then
 * call pic_acknowledge() in the CPU's place and follow a request from latched to in service to
 * ended. Masks are written through the data port where that path matters and set directly in the
 * struct elsewhere.
 */
#include "platform/pc/pic.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

constexpr uint8_t kIrq3 = 0x08, kIrq4 = 0x10, kIrq5 = 0x20;

TEST(Pic, MaskedRequestWaitsForUnmask) {
  Pic p;
  pic_set_levels(p, kIrq4);
  // The request is latched despite the mask; a refused acknowledge leaves it in place.
  EXPECT_EQ(pic_acknowledge(p), -1);
  pic_write(p, kPicData, uint8_t(~kIrq4));
  EXPECT_EQ(pic_read(p, kPicData), uint8_t(~kIrq4));
  EXPECT_EQ(pic_acknowledge(p), 4);
  EXPECT_EQ(p.isr, kIrq4);
  EXPECT_EQ(p.irr, 0);
}

TEST(Pic, EdgeTriggeredLineThatStaysHighRequestsOnce) {
  Pic p;
  p.imr = 0;
  pic_set_levels(p, kIrq4);
  EXPECT_EQ(pic_acknowledge(p), 4);
  // The level does not change, so there is no edge to latch.
  pic_set_levels(p, kIrq4);
  pic_write(p, kPicCommand, kPicEoi);
  EXPECT_EQ(p.isr, 0);
  EXPECT_EQ(pic_acknowledge(p), -1) << "a steady level requested again";
  pic_set_levels(p, 0);
  pic_set_levels(p, kIrq4);
  EXPECT_EQ(pic_acknowledge(p), 4);
}

TEST(Pic, RequestWithdrawnWhenItsLineFallsBeforeAcknowledge) {
  Pic p;
  pic_set_levels(p, kIrq3);
  pic_set_levels(p, 0);
  p.imr = 0;
  EXPECT_EQ(pic_acknowledge(p), -1);
}

TEST(Pic, InServiceHoldsOffItsOwnAndLowerLevelsUntilEoi) {
  Pic p;
  p.imr = 0;
  pic_set_levels(p, kIrq4);
  EXPECT_EQ(pic_acknowledge(p), 4);
  pic_set_levels(p, kIrq4 | kIrq5);
  EXPECT_EQ(pic_acknowledge(p), -1);
  pic_set_levels(p, kIrq3 | kIrq4 | kIrq5);
  // IRQ 3 is scanned before the in-service bit of IRQ 4 can end the search.
  EXPECT_EQ(pic_acknowledge(p), 3) << "a higher level must nest";
  EXPECT_EQ(p.isr, kIrq3 | kIrq4);
  // 0x18 & 0x17 leaves 0x10, so IRQ 4 remains in service.
  pic_write(p, kPicCommand, kPicEoi);  // ends IRQ 3, the highest in service
  EXPECT_EQ(p.isr, kIrq4);
  EXPECT_EQ(pic_acknowledge(p), -1);
  pic_write(p, kPicCommand, kPicEoi);
  EXPECT_EQ(pic_acknowledge(p), 5);
}

TEST(Pic, CommandPortReadsIrrOrIsrAndTakesSpecificEoi) {
  Pic p;
  p.imr = 0;
  pic_set_levels(p, kIrq3 | kIrq4);
  EXPECT_EQ(pic_read(p, kPicCommand), kIrq3 | kIrq4);
  EXPECT_EQ(pic_acknowledge(p), 3);
  EXPECT_EQ(pic_acknowledge(p), -1);
  pic_write(p, kPicCommand, 0x0B);
  EXPECT_EQ(pic_read(p, kPicCommand), kIrq3);
  // 0x63 carries the command in its top bits, 0x60, and the IRQ number 3 in its low three.
  pic_write(p, kPicCommand, 0x63);  // specific EOI for IRQ 3
  EXPECT_EQ(pic_read(p, kPicCommand), 0);
  pic_write(p, kPicCommand, 0x0A);
  EXPECT_EQ(pic_read(p, kPicCommand), kIrq4);
}

}  // namespace
}  // namespace pc
