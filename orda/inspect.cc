// dump and check: both read the store's files byte for byte.
#include "storecheck/check.h"
#include "orda/commands.h"
#include "orda/dump.h"
#include "orda/session.h"

using namespace storecheck;

namespace orda_tool {

namespace {

// Stops at the first step that fails, so the message is about that file. After a false return
// *files may hold the data file alone.
bool load_files(const StorePath& path, StoreFiles* files, std::ostream& err) {
  std::string host, error;
  if (!host_path(path.file(".CTL"), &host, &error) || !files->ctl.load(host, &error) ||
      !host_path(path.file(".IDX"), &host, &error) || !files->idx.load(host, &error)) {
    err << "orda: " << error << '\n';
    return false;
  }
  return true;
}

// The given table, or else every table the project's stores follow.
std::vector<SizeTable> size_tables(const Options& o) {
  // A table given with --primes replaces the known ones, so check_store measures the index against
  // that table only.
  if (o.has_primes) return {{"the given", std::vector<uint16_t>(o.primes.begin(), o.primes.end())}};
  return known_size_tables();
}

}  // namespace

std::string layout_refusal(const Options& options, const StoreView& image, const std::string& why) {
  // The guess only shapes the advice: an empty one asks the user for the original options, any
  // other is quoted as the options to give.
  const std::string guess = guess_layout(image);
  return "the store's files do not fit the options " + layout_options(options.layout) + " (" + why +
         "): its layout differs from them, or it is damaged beyond repair; " +
         (guess.empty() ? "give the --reclen, --key-offset and --key-type it was made with"
                        : "its files read as " + guess + ", give those options") +
         "; nothing was changed";
}

bool with_store_files(Invocation& call, const std::function<void(const StoreView&)>& use) {
  // The mapped files live only as long as this call, so use() must not keep the view or pointers
  // into it.
  StoreFiles files;
  return read_under_lock(call.options, call.store(),
                         [&] {
                           // Loading happens inside the callback, so that with --lan the files are
                           // opened and read while the lock is held.
                           if (!load_files(call.store(), &files, call.err)) return false;
                           use(files.view());
                           return true;
                         },
                         call.err);
}

int cmd_dump(Invocation& call) {
  if (!with_store_files(call, [&](const StoreView& image) { dump_store(image, call.options.layout, call.out); }))
    return kExitFailure;
  return kExitOk;
}

int cmd_check(Invocation& call) {
  CheckResult result;
  std::string refusal;
  // The sizes are copied out because the view is gone by the time cut_short needs them.
  int64_t ctl_bytes = 0, idx_bytes = 0;
  if (!with_store_files(call, [&](const StoreView& image) {
        result = check_store(image, call.options.layout, size_tables(call.options));
        // Built here, while the image still exists, since guessing the layout reads the files. A
        // non-empty result.layout means that the files do not fit the options, and the findings
        // are then not printed at all.
        if (!result.layout.empty()) refusal = layout_refusal(call.options, image, result.layout);
        ctl_bytes = int64_t(image.ctl.size());
        idx_bytes = int64_t(image.idx.size());
      }))
    return kExitFailure;
  // Problems found by misreading the files would send the sysop to repair
  // a store that is not broken.
  if (!refusal.empty())
    return call.failure("cannot check " + Session(call.options, call.store()).host_name() + ": " + refusal);
  print_check(result, call.out);
  const std::string cut = cut_short(store_name(call.store()), ctl_bytes, idx_bytes, call.options.layout.rec_len);
  // This remark goes to standard error and leaves the exit code alone, which depends on the listed
  // problems only.
  if (!cut.empty()) call.err << "orda: " << cut << '\n';
  return result.problems.empty() ? kExitOk : kExitProblems;
}

}  // namespace orda_tool
