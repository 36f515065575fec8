#include "torvell/torvell.h"

#include <cstdio>
#include <cstdlib>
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
#include "torvell/explain.h"
#include "torvell/handshake.h"

namespace torvell {

namespace {

bool is_set(const std::string& variable) {
  const char* value = std::getenv(variable.c_str());
  return value != nullptr && value[0] != '\0';
}

// A COM port without its DOSCOM variable is the serial device of its
// number, which surprises whoever set the variable of another port.
void name_default_device(int com) {
  const std::string own = "DOSCOM" + std::to_string(com);
  if (is_set(own)) return;
  std::string others;
  for (int n = 1; n <= 4; ++n) {
    const std::string variable = "DOSCOM" + std::to_string(n);
    if (n != com && is_set(variable)) others += (others.empty() ? "" : ", ") + variable;
  }
  if (others.empty()) return;
  note("COM%d is %s: %s is not set (%s is)", com, line::com_device(com).c_str(), own.c_str(),
       others.c_str());
}

// Sets the serial card's jumpers as the port argument describes the card
// and connects the card to the device behind the port. false, after a
// message, when the device cannot be opened.
bool OPEN_LINE() {
  name_default_device(DRIVER.COM_PORT);
  std::string error;
  std::unique_ptr<line::Line> line = line::open_com(DRIVER.COM_PORT, &error);
  if (!line) {
    note("%s", error.c_str());
    return false;
  }
  pc::wire(DRIVER.COM_PORT, DRIVER.COM_BASE_TABLE[DRIVER.COM_PORT - 1], DRIVER.COM_IRQ_TABLE[DRIVER.COM_PORT - 1]);
  pc::attach(DRIVER.COM_PORT, std::move(line));
  return true;
}

}  // namespace

int torvell_main(int argc, char** argv) {
  // Everything on the screen goes out in the order it was written: the
  // characters echoed one by one and the formatted lines alike.
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  int exit_code = 1;
  if (argc < 4) {
    print_usage();
    return exit_code;
  }

  // Nothing starts and no file is touched for arguments the driver or the
  // file names cannot take.
  PORT_ARG port;
  std::string bipath, reason;
  if (!parse_port(argv[1], &port, &reason)) {
    std::printf("\nInvalid port '%s': %s\n", argv[1], reason.c_str());
    print_usage();
    return exit_code;
  }
  if (!make_bipath(argv[3], &bipath, &reason)) {
    std::printf("\nInvalid bipath\\ '%s': %s\n", argv[3], reason.c_str());
    print_usage();
    return exit_code;
  }

  std::printf("PORT = %s\nBAUD = %s\nPATH = %s\n", argv[1], argv[2], argv[3]);

  DRIVER.COM_PORT = port.COM;
  if (port.HAS_BASE) DRIVER.COM_BASE_TABLE[DRIVER.COM_PORT - 1] = port.BASE;
  if (port.HAS_IRQ) DRIVER.COM_IRQ_TABLE[DRIVER.COM_PORT - 1] = port.IRQ;
  DRIVER.BAUD_RATE = parse_baud(argv[2]);

  // A line that waits for its caller first makes sure the files are there,
  // so that nobody is answered only to be dropped.
  if (line::com_device(DRIVER.COM_PORT).compare(0, 4, "tcp:") == 0 &&
      !bimodem_files_present(bipath.c_str()))
    return exit_code;
  if (!OPEN_LINE()) return exit_code;
  bios::keyboard_open();
  INITIALIZE_COM_PORT();
  std::memcpy(BIPATH, bipath.c_str(), bipath.size() + 1);

  ISCARRIER();
  if (DRIVER.CARRIER_FLAG == 0) {
    note("no carrier on COM%d (%s): nothing prepared", DRIVER.COM_PORT,
         line::com_device(DRIVER.COM_PORT).c_str());
    RESET_MODEM_VECTORS();
    bios::keyboard_close();
    return exit_code;
  }

  exit_code = SETUP_BIMODEM();
  if (exit_code == MODE_HOST) exit_code = host_handshake(exit_code);

  RESET_MODEM_VECTORS();
  bios::keyboard_close();
  return exit_code;
}

}  // namespace torvell
