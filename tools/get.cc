/*
 * Carries out the get command, which reads one record by key or by CRC and id and prints it as
 * hex. The arguments are checked before the store is opened, and the control block is filled
 * before the read. The exit code tells the outcomes apart.
 */
#include "platform/hex.h"
#include "tools/commands.h"
#include "tools/session.h"

namespace orda_tool {

int cmd_get(const Options& o, std::ostream& out, std::ostream& err) {
  CommandArgs a;
  std::string error;
  const char* usage = "usage: get STORE KEY [--id N] | get STORE --crc HEX --id N";
  if (!parse_command_args(o.args, {"crc", "id"}, {}, &a, &error)) {
    err << "orda: " << error << '\n';
    return kExitError;
  }
  const std::string* crc_text = a.value("crc");
  const std::string* id_text = a.value("id");
  // --crc asks for read by id (operation 7); with a key, --id gives the
  // number key that a number-key store matches on.
  bool by_id = crc_text != nullptr;
  // With --crc only the store name may remain and --id is required; otherwise both store and key
  // must be there.
  if (a.positional.size() != (by_id ? 1u : 2u) || (by_id && id_text == nullptr)) {
    err << "orda: " << usage << '\n';
    return kExitError;
  }
  if (!by_id && id_text == nullptr && o.layout.key_type == 1) {
    err << "orda: a number-key store needs --id N with the key\n";
    return kExitError;
  }
  uint16_t crc = 0;
  uint32_t id = 0;
  if (by_id && !parse_hex16(*crc_text, &crc)) {
    err << "orda: --crc takes one to four hex digits\n";
    return kExitError;
  }
  if (id_text != nullptr && !parse_number(*id_text, 0, 0xFFFFFFFFu, &id)) {
    err << "orda: --id must be a number from 0 to 4294967295\n";
    return kExitError;
  }
  StorePath path;
  if (!store_argument(a.positional[0], &path, err)) return kExitError;
  Session s(o, path);
  if (!by_id && !s.set_key(a.positional[1])) {
    err << "orda: key longer than 79 characters\n";
    return kExitError;
  }
  // Both fields are set in either mode; a value not given on the command line goes in as 0.
  s.fcb()->KEY_CRC = crc;
  s.fcb()->KEY_ID = id;
  if (!s.open(a.positional[0], err)) return kExitError;
  int16_t status = ORDA(by_id ? ORDA_OP_READ_ID : ORDA_OP_READ, s.fcb());
  // A negative status prints no record and exits with 2. A positive one still prints the record
  // but exits with 1, so scripts can tell it from a plain success.
  if (status < 0) {
    err << "orda: not found\n";
    return kExitTwo;
  }
  out << to_hex(s.record_buffer(), static_cast<size_t>(s.rec_len())) << '\n';
  return status == 0 ? kExitOk : kExitOne;
}

}  // namespace orda_tool
