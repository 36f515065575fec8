// delete and undelete: the deleted mark of a text-key record.
#include "orda/commands.h"
#include "catalogue/cp437.h"
#include "orda/session.h"

using namespace orda;
using namespace catalogue;

namespace orda_tool {

namespace {

// Shared body of delete and undelete, which differ only in `op` and in the command name shown in
// messages.
int mark(Invocation& call, int16_t op) {
  if (call.options.layout.key_type != 0)
    return call.usage_error(std::string(call.command.name) + " works on text-key stores only");
  const std::string key = cp437_bytes(call.args[1]);
  // Measured after the conversion, so the limit counts CP437 bytes and not those of the typed
  // text.
  if (key.size() >= ORDA_KEY_SIZE) return call.usage_error("key longer than 79 characters");
  Session* s = call.open_store();
  if (s == nullptr) return kExitFailure;
  s->set_key(key);
  int16_t status = ORDA(op, s->fcb());
  // A successful mark is not enough for exit 0: the commit must succeed too.
  if (status == ORDA_OK) return commit_store(s->fcb()) == ORDA_OK ? kExitOk : call.failure(s->failure("write"));
  // ORDA_FAIL covers two cases. A set fail_reason means the operation broke down, and only without
  // one does it mean the key is absent, so this test must come first.
  if (status == ORDA_FAIL && s->fcb()->fail_reason != orda::kFailNone)
    return call.failure(s->failure(call.command.name));
  if (status == ORDA_FAIL) {
    call.err << "orda: not found\n";
    return kExitNotFound;
  }
  // The same status from an undelete falls through to the general failure, which prints its
  // number.
  if (op == ORDA_OP_DELETE && status == ORDA_PROTECTED) {
    call.err << "orda: the record is protected against deletion\n";
    return kExitProtected;
  }
  return call.failure(std::string(call.command.name) + " failed (status " + std::to_string(status) + ")");
}

}  // namespace

int cmd_delete(Invocation& call) { return mark(call, ORDA_OP_DELETE); }

int cmd_undelete(Invocation& call) { return mark(call, ORDA_OP_UNDELETE); }

}  // namespace orda_tool
