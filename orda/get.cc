/*
 * Looks up one record, by its key or by CRC and id, and prints it as hex or as catalogue fields.
 * All options are checked before the store is opened, so a usage error never touches it. The
 * request then goes into the control block, and the status of the call decides both the output and
 * the exit code.
 */
#include "platform/hex.h"
#include "catalogue/records.h"
#include "orda/commands.h"
#include "catalogue/cp437.h"
#include "orda/session.h"

using namespace orda;
using namespace catalogue;

namespace orda_tool {

int cmd_get(Invocation& call) {
  const std::string* crc_text = call.value("crc");
  const std::string* id_text = call.value("id");
  // --crc asks for read by id (operation 7); with a key, --id gives the
  // number key that a number-key store matches on.
  bool by_id = crc_text != nullptr;
  if (call.args.size() != (by_id ? 1u : 2u) || (by_id && id_text == nullptr))
    return call.usage_error(by_id ? "read by id takes STORE --crc HEX --id N, no key" : "get needs a key");
  if (!by_id && id_text == nullptr && call.options.layout.key_type == 1)
    return call.usage_error("a number-key store needs --id N with the key");
  if (call.flag("decode") && (call.options.layout.rec_len != kCatalogRecLen || call.options.layout.key_type != 0))
    return call.usage_error("--decode reads TALLYDEX's catalogue records (112 bytes, text key)");
  uint16_t crc = 0;
  uint32_t id = 0;
  if (by_id && !parse_hex16(*crc_text, &crc)) return call.usage_error("--crc takes one to four hex digits");
  if (id_text != nullptr && !parse_number(*id_text, 0, 0xFFFFFFFFu, &id))
    return call.usage_error("--id must be a number from 0 to 4294967295");
  const std::string key = by_id ? std::string() : cp437_bytes(call.args[1]);
  // The key has to leave room for a terminating zero in a buffer of ORDA_KEY_SIZE bytes.
  if (key.size() >= ORDA_KEY_SIZE) return call.usage_error("key longer than 79 characters");
  Session* s = call.open_store();
  if (s == nullptr) return kExitFailure;
  if (!by_id) s->set_key(key);
  s->fcb()->KEY_CRC = crc;
  s->fcb()->KEY_ID = id;
  int16_t status = ORDA(by_id ? ORDA_OP_READ_ID : ORDA_OP_READ, s->fcb());
  // A negative status covers both a failed read and a missing record; only fail_reason tells them
  // apart, so it is tested first.
  if (status < 0 && s->fcb()->fail_reason != orda::kFailNone) return call.failure(s->failure("read"));
  if (status < 0) {
    call.err << "orda: not found\n";
    return kExitNotFound;
  }
  if (call.flag("decode"))
    write_catalog_fields(decode_catalog_record(0, s->record_buffer()), call.out);
  else
    call.out << to_hex(s->record_buffer(), static_cast<size_t>(s->rec_len())) << '\n';
  // A positive status means the record is marked deleted. It has been printed all the same, and
  // only the exit code tells the caller.
  return status == 0 ? kExitOk : kExitDeleted;
}

}  // namespace orda_tool
