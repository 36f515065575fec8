// The serial driver: one 8250/16450 UART on the master 8259, driven by its
// own interrupt handler, with a 1024-byte receive ring and a 1024-byte
// transmit ring. One port per run.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

namespace torvell {

constexpr int RING_SIZE = 1024;
// How long a byte waits for room in a full transmit ring that does not move.
constexpr uint32_t SOUT_STALL_MS = 1000;

struct BAUD_ENTRY {
  uint32_t RATE;
  uint16_t DIVISOR;
};
// Divisors of 115200 bit/s, ended by a rate of 0.
extern const BAUD_ENTRY BAUD_TABLE[];

// Everything the driver keeps, in one record with its values at program
// start, so that starting afresh is one assignment.
struct DRIVER_STATE {
  // Index = COM number - 1. The start-up code may override one entry of
  // each before the driver starts.
  uint16_t COM_BASE_TABLE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  uint16_t COM_IRQ_TABLE[4] = {4, 3, 4, 3};
  // Result of the last carrier test.
  int16_t CARRIER_FLAG = 1;

  // Chosen by the start-up code.
  int16_t COM_PORT = 1;
  uint32_t BAUD_RATE = 0;

  // UART registers of the port in use.
  uint16_t PORT_BASE = 0, PORT_IER = 0, PORT_IIR = 0, PORT_LCR = 0, PORT_MCR = 0,
           PORT_LSR = 0, PORT_MSR = 0;
  uint8_t IRQ_MASK_BIT = 0, IRQ_UNMASK = 0;
  pc::FarPtr VECTOR_ENTRY{0, 0};
  pc::FarPtr OLD_COM_VECTOR{0, 0};

  // Transmit ring: SOUT_IN is written only by the main program, SOUT_OUT
  // and SOUT_BUSY by the handler and, with interrupts off, by the main
  // program.
  uint8_t SOUT_BUFFER[RING_SIZE] = {};
  uint16_t SOUT_IN = 0, SOUT_OUT = 0;
  int16_t SOUT_BUSY = 0;
  // Receive ring: SIN_IN is written only by the handler, SIN_OUT only by
  // the main program.
  uint8_t SIN_BUFFER[RING_SIZE] = {};
  uint16_t SIN_IN = 0, SIN_OUT = 0;
  char INCOM_CHAR[2] = {};

  // Bytes that found a ring full: received bytes dropped by the handler, and
  // bytes to send dropped because the transmit ring stayed full.
  uint32_t SIN_OVERRUNS = 0;
  uint32_t SOUT_DROPPED = 0;
  // Set when a full transmit ring has not moved for SOUT_STALL_MS: until
  // SOUT_OUT leaves SOUT_STALLED_AT, bytes that find the ring full are
  // dropped without waiting.
  int16_t SOUT_STALLED = 0;
  uint16_t SOUT_STALLED_AT = 0;
};
extern DRIVER_STATE DRIVER;

// The divisor for a rate: first exact match, 48 (2400 bit/s) when none.
uint16_t baud_divisor(uint32_t rate);

void INITIALIZE_COM_PORT();
void SETSERIAL(uint32_t rate);
void ASYNC_INTR_HANDLER();
char READ_SIN_BUFFER();
char* INCOM();
void STORE_SOUT_BUFFER(int ch);
void SEND_STR(const char* s);
int ISDCD();
int ISCARRIER();
pc::FarPtr GET_INT_VECTOR(pc::FarPtr entry);
void SET_INT_VECTOR(pc::FarPtr entry, pc::FarPtr value);
void RESET_MODEM_VECTORS();

// Puts the tables and every driver variable back to their values at program
// start, so that a test can run the driver again.
void reset_driver_state();

}  // namespace torvell
