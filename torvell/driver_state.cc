#include <cstring>

#include "torvell/driver.h"

uint16_t COM_BASE_TABLE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
uint16_t COM_IRQ_TABLE[4] = {4, 3, 4, 3};
int16_t CARRIER_FLAG = 1;

const BAUD_ENTRY BAUD_TABLE[] = {
    {300, 384},   {600, 192},   {1200, 96},   {2400, 48},   {4800, 24},
    {7200, 16},   {9600, 12},   {12000, 10},  {14400, 8},   {16800, 7},
    {19200, 6},   {38400, 3},   {57600, 2},   {115200, 1},  {0, 0},
};

int16_t COM_PORT = 1;
uint32_t BAUD_RATE = 0;

uint16_t PORT_BASE, PORT_IER, PORT_IIR, PORT_LCR, PORT_MCR, PORT_LSR, PORT_MSR;
uint8_t IRQ_MASK_BIT, IRQ_UNMASK;
pc::FarPtr VECTOR_ENTRY;
pc::FarPtr OLD_COM_VECTOR;

uint8_t SOUT_BUFFER[RING_SIZE];
uint16_t SOUT_IN, SOUT_OUT;
int16_t SOUT_BUSY;
uint8_t SIN_BUFFER[RING_SIZE];
uint16_t SIN_IN, SIN_OUT;
char INCOM_CHAR[2];

uint32_t SIN_OVERRUNS;
uint32_t SOUT_DROPPED;

void RESET_DRIVER_STATE() {
  static const uint16_t kBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  static const uint16_t kIrq[4] = {4, 3, 4, 3};
  std::memcpy(COM_BASE_TABLE, kBase, sizeof kBase);
  std::memcpy(COM_IRQ_TABLE, kIrq, sizeof kIrq);
  CARRIER_FLAG = 1;
  COM_PORT = 1;
  BAUD_RATE = 0;
  PORT_BASE = PORT_IER = PORT_IIR = PORT_LCR = PORT_MCR = PORT_LSR = PORT_MSR = 0;
  IRQ_MASK_BIT = IRQ_UNMASK = 0;
  VECTOR_ENTRY = OLD_COM_VECTOR = pc::FarPtr{0, 0};
  std::memset(SOUT_BUFFER, 0, sizeof SOUT_BUFFER);
  std::memset(SIN_BUFFER, 0, sizeof SIN_BUFFER);
  SOUT_IN = SOUT_OUT = SIN_IN = SIN_OUT = 0;
  SOUT_BUSY = 0;
  INCOM_CHAR[0] = INCOM_CHAR[1] = 0;
  SIN_OVERRUNS = SOUT_DROPPED = 0;
}
