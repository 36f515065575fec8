// What TORVELL says on standard error beyond the original program's texts:
// which file or device it means, where that is on the host, and why it
// failed. Standard output never carries these lines.
#pragma once

#include <cstdint>
#include <string>

namespace torvell {

// One line on standard error: "torvell: " and the formatted text.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The DOS path with the host path it names: "D:\BIMODEM\BIMODEM.CFG
// (/srv/bbs/BIMODEM/BIMODEM.CFG)"; the path alone when its drive is not
// mapped or it names nothing the host can show. It may change the DOS
// error last_error() reports: take that before.
std::string with_host_path(const char* dos_path);

// Why a DOS service failed on the path with the DOS error code: "drive D:
// is not mapped: set DOSDRIVE_D", "no such file", "no such directory",
// "permission denied", "locked by another program", or the system's
// wording.
std::string failure_cause(const char* dos_path, uint16_t code);

}  // namespace torvell
