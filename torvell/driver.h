// The serial driver: one 8250/16450 UART on the master 8259, driven by its
// own interrupt handler, with a 1024-byte receive ring and a 1024-byte
// transmit ring. All state is static; one port per run.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

constexpr int RING_SIZE = 1024;

// Index = COM number - 1. The start-up code may override one entry of each
// before the driver starts.
extern uint16_t COM_BASE_TABLE[4];
extern uint16_t COM_IRQ_TABLE[4];
// Result of the last carrier test.
extern int16_t CARRIER_FLAG;

struct BAUD_ENTRY {
  uint32_t RATE;
  uint16_t DIVISOR;
};
// Divisors of 115200 bit/s, ended by a rate of 0.
extern const BAUD_ENTRY BAUD_TABLE[];

// Chosen by the start-up code.
extern int16_t COM_PORT;
extern uint32_t BAUD_RATE;

// UART registers of the port in use.
extern uint16_t PORT_BASE, PORT_IER, PORT_IIR, PORT_LCR, PORT_MCR, PORT_LSR, PORT_MSR;
extern uint8_t IRQ_MASK_BIT, IRQ_UNMASK;
extern pc::FarPtr VECTOR_ENTRY;
extern pc::FarPtr OLD_COM_VECTOR;

extern uint8_t SOUT_BUFFER[RING_SIZE];
extern uint16_t SOUT_IN, SOUT_OUT;
extern int16_t SOUT_BUSY;
extern uint8_t SIN_BUFFER[RING_SIZE];
extern uint16_t SIN_IN, SIN_OUT;
extern char INCOM_CHAR[2];

// Bytes that found a ring full: received bytes dropped by the handler, and
// bytes to send dropped because the carrier went while the transmit ring
// was full.
extern uint32_t SIN_OVERRUNS;
extern uint32_t SOUT_DROPPED;

// The divisor for a rate: first exact match, 48 (2400 bit/s) when none.
uint16_t BAUD_DIVISOR(uint32_t rate);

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
void RESET_DRIVER_STATE();
