/*
 * Adds one record, given as hex on the input stream, to a store under a key. cmd_add checks the
 * arguments, has prepare_add fill the session's control block and record buffer, and then opens
 * the store and runs the operation. prepare_add also serves the batch command, which calls it for
 * each add line on a store already open.
 */
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "tools/commands.h"
#include "tools/session.h"

namespace orda_tool {

// Checks run before the record buffer is written, so a false return leaves its bytes as they were
// and sets *error. A null id means that the caller gave none.
bool prepare_add(Session& s, const std::string& key, const std::string& hex, const uint32_t* id,
                 std::string* error) {
  std::vector<uint8_t> bytes;
  if (!parse_hex(hex, &bytes)) {
    *error = "the record is not hex (two digits a byte)";
    return false;
  }
  // The copy below takes its length from bytes, so this test also keeps it to one record's length.
  if (bytes.size() != static_cast<size_t>(s.rec_len())) {
    *error = "the record has " + std::to_string(bytes.size()) + " bytes, the store's records " +
             std::to_string(s.rec_len());
    return false;
  }
  if (!s.set_key(key)) {
    *error = "key longer than 79 characters";
    return false;
  }
  std::memcpy(s.record_buffer(), bytes.data(), bytes.size());
  ORDA_FCB* f = s.fcb();
  // An explicit id wins, even for a number-key store whose record holds another number.
  if (id != nullptr) {
    f->KEY_ID = *id;
  } else if (f->KEY_TYPE == 1) {
    // A number-key record carries its key; the duplicate test compares it
    // with KEY_ID.
    f->KEY_ID = le::get32(bytes.data() + f->KEY_OFFSET);
  }
  return true;
}

int cmd_add(const Options& o, std::istream& in, std::ostream&, std::ostream& err) {
  CommandArgs a;
  std::string error;
  // A parse failure fills error; a wrong count of positional arguments leaves it empty, and then
  // the usage line is shown.
  if (!parse_command_args(o.args, {"id"}, {"scan"}, &a, &error) || a.positional.size() != 2) {
    err << "orda: " << (error.empty() ? "usage: add STORE KEY [--id N] [--scan]" : error) << '\n';
    return kExitError;
  }
  uint32_t id = 0;
  const std::string* id_text = a.value("id");
  // The upper bound is the largest 32-bit value, so any id that fits KEY_ID is accepted.
  if (id_text != nullptr && !parse_number(*id_text, 0, 0xFFFFFFFFu, &id)) {
    err << "orda: --id must be a number from 0 to 4294967295\n";
    return kExitError;
  }
  StorePath path;
  if (!store_argument(a.positional[0], &path, err)) return kExitError;
  std::string hex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Session s(o, path);
  // Passing a pointer keeps "--id 0" apart from no --id at all. This runs before open(), so a
  // malformed record is refused without opening the store.
  if (!prepare_add(s, a.positional[1], hex, id_text ? &id : nullptr, &error)) {
    err << "orda: " << error << '\n';
    return kExitError;
  }
  if (!s.open(a.positional[0], err)) return kExitError;
  // Cleared first, so that a nonzero value afterwards comes from this call.
  ORDA_SWAP_ERROR = 0;
  int16_t status = ORDA(a.flag("scan") ? ORDA_OP_ADD_SCAN : ORDA_OP_ADD, s.fcb());
  if (ORDA_SWAP_ERROR != 0)
    err << "orda: the index could not be grown (DOS error " << ORDA_SWAP_ERROR << "); the old index is kept\n";
  // A duplicate has its own exit code, which lets a script tell it from other failures.
  if (status == ORDA_FAIL) {
    err << "orda: refused: a live record with the key " << s.fcb()->KEY << " exists\n";
    return kExitTwo;
  }
  if (status != ORDA_OK) {
    err << "orda: add failed (status " << status << ")\n";
    return kExitError;
  }
  return kExitOk;
}

}  // namespace orda_tool
