/*
 * Repairs a store through recover_store, which reports each change to a callback that prints and
 * counts it, so a count of zero can be told to the user.
 */
#include "tools/commands.h"
#include "tools/session.h"

using namespace orda;

namespace orda_tool {

namespace {

struct Changes {
  std::ostream* out;
  int count;
};

void print_change(const char* change, void* context) {
  auto* changes = static_cast<Changes*>(context);
  ++changes->count;
  *changes->out << change << '\n';
}

}  // namespace

int cmd_recover(Invocation& call) {
  Session s(call.options, call.store());
  Changes changes{&call.out, 0};
  // The Session supplies only a filled control block; open() is not called first. Changes reported
  // before a failure have already been printed.
  if (recover_store(s.fcb(), print_change, &changes) != ORDA_OK) {
    return call.failure(s.failure("recover") + "; the store could not be repaired");
  }
  if (changes.count == 0) call.out << "nothing to repair\n";
  return kExitOk;
}

}  // namespace orda_tool
