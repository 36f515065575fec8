/*
 * Rebuilds the index of an opened store and judges the outcome by ORDA_SWAP_ERROR.
 */
#include "tools/commands.h"
#include "tools/session.h"

namespace orda_tool {

int cmd_reorg(Invocation& call) {
  Session* s = call.open_store();
  if (s == nullptr) return kExitFailure;
  // Cleared first, so that a value left by an earlier call is not taken for a failure of this one.
  ORDA_SWAP_ERROR = 0;
  ORDA(ORDA_OP_REORG, s->fcb());
  if (ORDA_SWAP_ERROR != 0)
    return call.failure("the index could not be rebuilt (" + swap_reason(ORDA_SWAP_ERROR) + "); the old index is kept");
  return kExitOk;
}

}  // namespace orda_tool
