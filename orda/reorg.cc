/*
 * Rebuilds a store's index through the library and then commits the store; a swap error means the
 * old index stayed in use and skips the commit.
 */
#include "orda/commands.h"
#include "orda/session.h"

using namespace orda;

namespace orda_tool {

int cmd_reorg(Invocation& call) {
  Session* s = call.open_store();
  if (s == nullptr) return kExitFailure;
  ORDA(ORDA_OP_REORG, s->fcb());
  if (s->fcb()->swap_error != 0)
    return call.failure("the index could not be rebuilt (" + swap_reason(s->fcb()->swap_error) + "); the old index is kept");
  if (commit_store(s->fcb()) != ORDA_OK) return call.failure(s->failure("write"));
  return kExitOk;
}

}  // namespace orda_tool
