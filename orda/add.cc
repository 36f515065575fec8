/*
 * Turns a key and a record in hex into an add on an open store. The work runs in a fixed order
 * over the session's FCB: prepare_add fills the key, record buffer and KEY_ID, key_mismatch then
 * compares that buffer with the key asked for, and only after that does the store run the add. The
 * batch command goes through the same two steps for its add lines, without an id.
 */
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/hex.h"
#include "storecheck/check.h"
#include "catalogue/records.h"
#include "orda/commands.h"
#include "catalogue/cp437.h"
#include "orda/session.h"

using namespace orda;
using namespace storecheck;
using namespace catalogue;

namespace orda_tool {

// A null id means none was given, which differs from an id of 0; KEY_ID then comes from the record
// on a number-key store and otherwise stays as it was. On false, *error says why and no store
// operation has run.
bool prepare_add(Session& s, const std::string& key, const std::string& hex, const uint32_t* id,
                 std::string* error) {
  std::vector<uint8_t> bytes;
  if (!parse_hex(hex, &bytes)) {
    *error = "the record is not hex (two digits a byte)";
    return false;
  }
  // The copy below relies on this exact size: with 112-byte records, 224 hex digits pass and 222
  // are refused.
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
  if (id != nullptr) {
    f->KEY_ID = *id;
  } else if (f->KEY_TYPE == 1) {
    // A number-key record carries its key; the duplicate test compares it
    // with KEY_ID.
    f->KEY_ID = le::get32(bytes.data() + f->KEY_OFFSET);
  }
  return true;
}

// Returns an empty string when the record may be added, else the reason. Call it after
// prepare_add, since it reads the record buffer filled there.
std::string key_mismatch(Session& s, const std::string& key, const uint32_t* id) {
  const ORDA_FCB* f = s.fcb();
  const uint8_t* rec = s.record_buffer();
  const int offset = f->KEY_OFFSET;
  if (f->KEY_TYPE == 1) {
    // Without an id, prepare_add took KEY_ID from the record itself, so nothing can disagree.
    if (id == nullptr || offset + 4 > s.rec_len()) return "";
    const uint32_t held = le::get32(rec + offset);
    if (held == *id) return "";
    return "the record's id field (offset " + std::to_string(offset) + ") holds " + std::to_string(held) +
           ", not --id " + std::to_string(*id) + "; neither would find it";
  }
  std::string held;
  // The key ends at a zero byte or, lacking one, at the record's end.
  for (int i = offset; i < s.rec_len() && rec[i] != 0; ++i) held += static_cast<char>(rec[i]);
  // Case is ignored: KEY abc accepts a record holding ABC.
  if (ascii_upper(held) == ascii_upper(key)) return "";
  return "the record's key (offset " + std::to_string(offset) + ") is \"" + shown_key(held) + "\", not KEY \"" +
         shown_key(key) + "\"; neither would find it";
}

std::string shown_key(const std::string& key) {
  // A backslash as \x5C, so that two keys that differ never look alike and
  // what is shown can be typed back.
  std::string out;
  for (char c : key) out += c == '\\' ? std::string("\\x5C") : printable(std::string(1, c));
  return out;
}

int cmd_add(Invocation& call) {
  uint32_t id = 0;
  const std::string* id_text = call.value("id");
  if (id_text != nullptr && !parse_number(*id_text, 0, 0xFFFFFFFFu, &id))
    return call.usage_error("--id must be a number from 0 to 4294967295");
  const std::string key = cp437_bytes(call.args[1]);
  // Counted after the CP437 conversion, so in bytes of the stored key, and checked before the
  // input is read or the store opened.
  if (key.size() >= ORDA_KEY_SIZE) return call.usage_error("key longer than 79 characters");
  std::string hex((std::istreambuf_iterator<char>(call.in)), std::istreambuf_iterator<char>());
  Session* s = call.open_store();
  if (s == nullptr) return kExitFailure;
  std::string error;
  if (!prepare_add(*s, key, hex, id_text ? &id : nullptr, &error)) return call.failure(error);
  error = key_mismatch(*s, key, id_text ? &id : nullptr);
  if (!error.empty()) return call.failure("refused: " + error + "; nothing was added");
  int16_t status = ORDA(call.flag("scan") ? ORDA_OP_ADD_SCAN : ORDA_OP_ADD, s->fcb());
  // Tested apart from the status, because an add can succeed while the index stays at its old
  // size.
  if (s->fcb()->swap_error != 0)
    call.err << "orda: the index could not be grown (" << swap_reason(s->fcb()->swap_error) << "); the old index is kept\n";
  if (status == ORDA_FAIL && s->fcb()->fail_reason == orda::kFailDuplicate) {
    call.err << "orda: refused: a live record with the key " << shown_key(s->fcb()->KEY) << " exists\n";
    return kExitDuplicate;
  }
  if (status != ORDA_OK) return call.failure(s->failure("add to"));
  // Exit 0 is given only once the commit has succeeded.
  if (commit_store(s->fcb()) != ORDA_OK) return call.failure(s->failure("write"));
  return kExitOk;
}

}  // namespace orda_tool
