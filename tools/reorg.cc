#include "tools/commands.h"
#include "tools/session.h"

namespace orda_tool {

int cmd_reorg(const Options& o, std::ostream&, std::ostream& err) {
  CommandArgs a;
  std::string error;
  if (!parse_command_args(o.args, {}, {}, &a, &error) || a.positional.size() != 1) {
    err << "orda: " << (error.empty() ? "usage: reorg STORE" : error) << '\n';
    return kExitError;
  }
  StorePath path;
  if (!store_argument(a.positional[0], &path, err)) return kExitError;
  Session s(o, path);
  if (!s.open(a.positional[0], err)) return kExitError;
  ORDA_SWAP_ERROR = 0;
  ORDA(ORDA_OP_REORG, s.fcb());
  if (ORDA_SWAP_ERROR != 0) {
    err << "orda: the index could not be rebuilt (DOS error " << ORDA_SWAP_ERROR << "); the old index is kept\n";
    return kExitError;
  }
  return kExitOk;
}

}  // namespace orda_tool
