/*
 * Holds the driver's single shared record and its rate table; resetting assigns a default-built
 * record, which empties both rings.
 */
#include "torvell/driver.h"

namespace torvell {

const BAUD_ENTRY BAUD_TABLE[] = {
    {300, 384},   {600, 192},   {1200, 96},   {2400, 48},   {4800, 24},
    {7200, 16},   {9600, 12},   {12000, 10},  {14400, 8},   {16800, 7},
    {19200, 6},   {38400, 3},   {57600, 2},   {115200, 1},  {0, 0},
};

DRIVER_STATE DRIVER;

void reset_driver_state() { DRIVER = DRIVER_STATE{}; }

}  // namespace torvell
