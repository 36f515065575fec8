#include <sys/stat.h>

#include <algorithm>

#include "storecheck/check.h"
#include "orda/commands.h"
#include "orda/session.h"

using namespace orda;
using namespace storecheck;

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

// The table size an index file of the store has (0: none, or no file).
uint16_t size_of(const StorePath& path, const char* ext) {
  std::string host, error;
  struct stat st;
  if (!host_path(path.file(ext), &host, &error) || ::stat(host.c_str(), &st) != 0) return 0;
  const off_t slots = st.st_size / 6;
  return slots < 2 || slots > 65536 ? 0 : static_cast<uint16_t>(slots - 1);
}

// Without --primes, the table the store follows: the known table that holds
// its index's size, else its backup's (the size before the last growth or
// rebuild), else the library's. A size both tables hold (4127 and up) is
// decided by the backup where it can be.
std::vector<uint16_t> store_table(const StorePath& path) {
  const std::vector<SizeTable> tables = known_size_tables();
  for (uint16_t size : {size_of(path, ".IDX"), size_of(path, ".BAK")}) {
    std::vector<const SizeTable*> holding;
    for (const SizeTable& t : tables) {
      if (std::find(t.sizes.begin(), t.sizes.end(), size) != t.sizes.end()) holding.push_back(&t);
    }
    if (holding.size() == 1) return holding[0]->sizes;
  }
  return tables[0].sizes;
}

}  // namespace

int cmd_recover(Invocation& call) {
  // A rebuilt index takes a size of the store's table.
  if (!call.options.has_primes) set_primes(store_table(call.store()).data());
  Session s(call.options, call.store());
  Changes changes{&call.out, 0};
  if (recover_store(s.fcb(), print_change, &changes) != ORDA_OK) {
    if (s.fcb()->fail_reason == orda::kFailLayout) {
      // The checker says why, and which layout reads the files.
      std::string refusal;
      if (!with_store_files(call, [&](const StoreView& image) {
            std::string why = layout_mismatch(image, call.options.layout);
            if (why.empty()) why = "its records do not hold the keys of the index's entries";
            refusal = layout_refusal(call.options, image, why);
          }))
        return kExitFailure;
      return call.failure("cannot recover " + s.host_name() + ": " + refusal);
    }
    return call.failure(s.failure("recover") + "; the store could not be repaired");
  }
  if (changes.count == 0) call.out << "nothing to repair\n";
  return kExitOk;
}

}  // namespace orda_tool
