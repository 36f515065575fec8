/*
 * Keeps a 1024-byte interrupt vector table and maps program routines to made-up far pointers and
 * back. Vectors are read and written through peek16() and poke16(), which turn segment and offset
 * into a 20-bit address; outside the table reads give 0xFF and writes are dropped. isr_address()
 * hands out addresses in order of first use, and routine_at() reverses them.
 */
#include "platform/pc/ivt.h"

#include <array>
#include <vector>

#include "platform/bytes.h"

namespace pc {
namespace {

constexpr uint32_t kTableBytes = 256 * 4;
// Where the power-on owners live (the BIOS segment) and where the program's
// routines appear to live (its code segment), 16 bytes apart in each.
constexpr uint16_t kBiosSegment = 0xF000, kBiosFirstOffset = 0xE000;
constexpr uint16_t kCodeSegment = 0x1000, kCodeFirstOffset = 0x0100;
// (65536 - 256) / 16 = 4080 slots, the last at offset 0xFFF0, so offsets never wrap.
constexpr size_t kMaxRoutines = (0x10000 - kCodeFirstOffset) / 16;

// Entry 0x21, for example, gets F000:E210.
constexpr FarPtr owner(int n) {
  return FarPtr{uint16_t(kBiosFirstOffset + 16 * (n & 0xFF)), kBiosSegment};
}

// Built at compile time so that the table holds its owners before anything
// else runs.
constexpr std::array<uint8_t, kTableBytes> power_on_table() {
  std::array<uint8_t, kTableBytes> t{};
  for (int n = 0; n < 256; ++n) {
    FarPtr o = owner(n);
    le::put16(&t[4 * n], o.offset);
    le::put16(&t[4 * n + 2], o.segment);
  }
  return t;
}

std::array<uint8_t, kTableBytes> table = power_on_table();
std::vector<Isr> routines;

// Wraps at one megabyte: FFFF:0010 becomes address 0.
uint32_t linear(FarPtr a) {
  return ((uint32_t(a.segment) << 4) + a.offset) & 0xFFFFF;
}

uint8_t read_byte(uint32_t address) {
  return address < kTableBytes ? table[address] : 0xFF;  // nothing else mapped
}

void write_byte(uint32_t address, uint8_t value) {
  if (address < kTableBytes) table[address] = value;
}

}  // namespace

bool operator==(FarPtr a, FarPtr b) {
  return a.offset == b.offset && a.segment == b.segment;
}

FarPtr power_on_vector(int n) { return owner(n); }

void ivt_reset() { table = power_on_table(); }

uint16_t peek16(FarPtr address) {
  uint32_t a = linear(address);
  return uint16_t(read_byte(a) | (read_byte((a + 1) & 0xFFFFF) << 8));
}

void poke16(FarPtr address, uint16_t value) {
  uint32_t a = linear(address);
  write_byte(a, uint8_t(value));
  write_byte((a + 1) & 0xFFFFF, uint8_t(value >> 8));
}

FarPtr ivt_entry(int n) {
  uint16_t at = uint16_t(4 * (n & 0xFF));
  return FarPtr{peek16(FarPtr{at, 0}), peek16(FarPtr{uint16_t(at + 2), 0})};
}

// A routine seen before keeps its address; a new one gets 0000:0000 once the slots run out.
FarPtr isr_address(Isr routine) {
  size_t index = 0;
  while (index < routines.size() && routines[index] != routine) ++index;
  if (index == routines.size()) {
    if (index == kMaxRoutines) return FarPtr{0, 0};
    routines.push_back(routine);
  }
  return FarPtr{uint16_t(kCodeFirstOffset + 16 * index), kCodeSegment};
}

Isr routine_at(FarPtr address) {
  if (address.segment != kCodeSegment || address.offset < kCodeFirstOffset)
    return nullptr;
  uint16_t from_first = address.offset - kCodeFirstOffset;
  // Only the start of a slot counts: 1000:0110 is index 1, 1000:0111 is nothing.
  if (from_first % 16) return nullptr;
  size_t index = from_first / 16;
  return index < routines.size() ? routines[index] : nullptr;
}

}  // namespace pc
