#include "torvell/torvell.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/pc/bios.h"
#include "platform/pc/line.h"
#include "platform/pc/pc.h"
#include "torvell/args.h"
#include "torvell/bimodem.h"
#include "torvell/driver.h"
#include "torvell/handshake.h"

namespace {

void REPORT(const std::string& text) {
  std::fprintf(stderr, "\nTORVELL: %s\n", text.c_str());
  std::printf("\n%s\n", text.c_str());
  std::fflush(stdout);
}

// Sets the serial card's jumpers as the port argument describes the card
// and connects the card to the device behind the port. false, after a
// message, when the device cannot be opened.
bool OPEN_LINE() {
  std::string error;
  std::unique_ptr<line::Line> line = line::open_com(DRIVER.COM_PORT, &error);
  if (!line) {
    REPORT(error);
    return false;
  }
  pc::wire(DRIVER.COM_PORT, DRIVER.COM_BASE_TABLE[DRIVER.COM_PORT - 1], DRIVER.COM_IRQ_TABLE[DRIVER.COM_PORT - 1]);
  pc::attach(DRIVER.COM_PORT, std::move(line));
  return true;
}

}  // namespace

int TORVELL_MAIN(int argc, char** argv) {
  // Everything on the screen goes out in the order it was written: the
  // characters echoed one by one and the formatted lines alike.
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  int exit_code = 1;
  if (argc < 4) {
    PRINT_USAGE();
    return exit_code;
  }

  // Nothing starts and no file is touched for arguments the driver or the
  // file names cannot take.
  PORT_ARG port;
  std::string bipath, reason;
  if (!PARSE_PORT(argv[1], &port, &reason)) {
    std::printf("\nInvalid port '%s': %s\n", argv[1], reason.c_str());
    PRINT_USAGE();
    return exit_code;
  }
  if (!MAKE_BIPATH(argv[3], &bipath, &reason)) {
    std::printf("\nInvalid bipath\\ '%s': %s\n", argv[3], reason.c_str());
    PRINT_USAGE();
    return exit_code;
  }

  std::printf("PORT = %s\nBAUD = %s\nPATH = %s\n", argv[1], argv[2], argv[3]);

  DRIVER.COM_PORT = port.COM;
  if (port.HAS_BASE) DRIVER.COM_BASE_TABLE[DRIVER.COM_PORT - 1] = port.BASE;
  if (port.HAS_IRQ) DRIVER.COM_IRQ_TABLE[DRIVER.COM_PORT - 1] = port.IRQ;
  DRIVER.BAUD_RATE = PARSE_BAUD(argv[2]);

  if (!OPEN_LINE()) return exit_code;
  bios::keyboard_open();
  INITIALIZE_COM_PORT();
  std::memcpy(BIPATH, bipath.c_str(), bipath.size() + 1);

  ISCARRIER();
  if (DRIVER.CARRIER_FLAG == 0) {
    RESET_MODEM_VECTORS();
    bios::keyboard_close();
    return exit_code;
  }

  exit_code = SETUP_BIMODEM();
  if (exit_code == MODE_HOST) exit_code = HOST_HANDSHAKE(exit_code);

  RESET_MODEM_VECTORS();
  bios::keyboard_close();
  return exit_code;
}
