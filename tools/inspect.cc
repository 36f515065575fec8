// dump and check: both read the store's files byte for byte.
#include "storecheck/check.h"
#include "tools/commands.h"
#include "tools/dump.h"
#include "tools/session.h"

using namespace storecheck;

namespace orda_tool {

namespace {

// The chain stops at the first step that fails, so error holds that step's message. The .CTL file
// is read first, so image->ctl may already be filled when the .IDX file fails; callers drop the
// image on false.
bool read_files(const StorePath& path, StoreImage* image, std::ostream& err) {
  std::string host, error;
  if (!host_path(path.file(".CTL"), &host, &error) || !read_host_file(host, &image->ctl, &error) ||
      !host_path(path.file(".IDX"), &host, &error) || !read_host_file(host, &image->idx, &error)) {
    err << "orda: " << error << '\n';
    return false;
  }
  return true;
}

// Both files are read in a single callback, so a lock held by read_under_lock covers the pair and
// no other program's update can fall between them.
bool load_store(Invocation& call, StoreImage* image) {
  return read_under_lock(call.options, call.store(), [&] { return read_files(call.store(), image, call.err); },
                         call.err);
}

// The given table, or else every table the project's stores follow.
std::vector<SizeTable> size_tables(const Options& o) {
  // A table given with --primes replaces the known ones rather than joining them, so the check
  // then judges the index by that table alone.
  if (o.has_primes) return {{"the given", std::vector<uint16_t>(o.primes.begin(), o.primes.end())}};
  return known_size_tables();
}

}  // namespace

// An empty guess means no layout could be read from the files, so the message asks for the three
// options by name; otherwise it offers the guessed ones.
std::string layout_refusal(const Options& options, const StoreImage& image, const std::string& why) {
  const std::string guess = guess_layout(image);
  return "the store's files do not fit the options " + layout_options(options.layout) + " (" + why +
         "): its layout differs from them, or it is damaged beyond repair; " +
         (guess.empty() ? "give the --reclen, --key-offset and --key-type it was made with"
                        : "its files read as " + guess + ", give those options") +
         "; nothing was changed";
}

bool read_store_files(Invocation& call, StoreImage* image) { return load_store(call, image); }

int cmd_dump(Invocation& call) {
  StoreImage image;
  if (!load_store(call, &image)) return kExitFailure;
  dump_store(image, call.options.layout, call.out);
  return kExitOk;
}

int cmd_check(Invocation& call) {
  StoreImage image;
  if (!load_store(call, &image)) return kExitFailure;
  // A non-empty result.layout means the files do not fit the options. It must be tested before
  // print_check, since the problems list is then not to be relied on.
  CheckResult result = check_store(image, call.options.layout, size_tables(call.options));
  // Problems found by misreading the files would send the sysop to repair
  // a store that is not broken.
  if (!result.layout.empty())
    return call.failure("cannot check " + Session(call.options, call.store()).host_name() + ": " +
                        layout_refusal(call.options, image, result.layout));
  print_check(result, call.out);
  // The remark about a cut goes to the error stream and leaves the exit code alone, which depends
  // on result.problems only.
  const std::string cut = cut_short(store_name(call.store()), int64_t(image.ctl.size()),
                                    int64_t(image.idx.size()), call.options.layout.rec_len);
  if (!cut.empty()) call.err << "orda: " << cut << '\n';
  return result.problems.empty() ? kExitOk : kExitProblems;
}

}  // namespace orda_tool
