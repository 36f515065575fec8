/*
 * Picks the function for the command named in the options by exact, case-sensitive comparison and
 * returns its exit code unchanged.
 */
#include "tools/commands.h"

namespace orda_tool {

int run_command(const Options& o, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::string& c = o.command;
  if (c == "create") return cmd_create(o, out, err);
  if (c == "add") return cmd_add(o, in, out, err);
  if (c == "get") return cmd_get(o, out, err);
  if (c == "delete") return cmd_delete(o, out, err);
  if (c == "undelete") return cmd_undelete(o, out, err);
  if (c == "reorg") return cmd_reorg(o, out, err);
  if (c == "dump") return cmd_dump(o, out, err);
  if (c == "check") return cmd_check(o, out, err);
  if (c == "batch") return cmd_batch(o, in, out, err);
  if (c == "catalog") return cmd_catalog(o, out, err);
  // Reached only when no name matched; message and usage both go to err, so out stays empty.
  err << "orda: unknown command " << c << '\n' << usage_text();
  return kExitError;
}

}  // namespace orda_tool
