// delete and undelete: the deleted mark of a text-key record.
#include "tools/commands.h"
#include "tools/session.h"

namespace orda_tool {

namespace {

// Both commands share these steps and differ in op and name. Usage errors, a failed open and
// unexpected statuses give kExitError, a missing key kExitTwo and a protected record kExitOne. The
// Session closes an opened store on whichever return is taken.
int mark(const Options& o, int16_t op, std::ostream& err) {
  CommandArgs a;
  std::string error;
  const char* name = op == ORDA_OP_DELETE ? "delete" : "undelete";
  // With no option names allowed, an argument such as --id is refused by the parser, which sets
  // error. An empty error therefore means only the count of arguments was wrong, and the usage
  // line is shown.
  if (!parse_command_args(o.args, {}, {}, &a, &error) || a.positional.size() != 2) {
    err << "orda: " << (error.empty() ? std::string("usage: ") + name + " STORE KEY" : error) << '\n';
    return kExitError;
  }
  if (o.layout.key_type != 0) {
    err << "orda: " << name << " works on text-key stores only\n";
    return kExitError;
  }
  StorePath path;
  if (!store_argument(a.positional[0], &path, err)) return kExitError;
  Session s(o, path);
  if (!s.set_key(a.positional[1])) {
    err << "orda: key longer than 79 characters\n";
    return kExitError;
  }
  if (!s.open(a.positional[0], err)) return kExitError;
  int16_t status = ORDA(op, s.fcb());
  if (status == ORDA_OK) return kExitOk;
  if (status == ORDA_FAIL) {
    err << "orda: not found\n";
    return kExitTwo;
  }
  // Only a delete is given the protection message; the same status from an undelete falls through
  // to the general one.
  if (op == ORDA_OP_DELETE && status == ORDA_PROTECTED) {
    err << "orda: the record is protected against deletion\n";
    return kExitOne;
  }
  err << "orda: " << name << " failed (status " << status << ")\n";
  return kExitError;
}

}  // namespace

int cmd_delete(const Options& o, std::ostream&, std::ostream& err) { return mark(o, ORDA_OP_DELETE, err); }

int cmd_undelete(const Options& o, std::ostream&, std::ostream& err) { return mark(o, ORDA_OP_UNDELETE, err); }

}  // namespace orda_tool
