#include "tallydex/run.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "platform/dos/dos.h"
#include "store/orda.h"
#include "tallydex/cdrom.h"
#include "tallydex/check.h"
#include "tallydex/config.h"
#include "tallydex/dbset.h"
#include "tallydex/dcache.h"
#include "tallydex/diag.h"
#include "tallydex/dirtable.h"
#include "tallydex/filerec.h"
#include "tallydex/listing.h"
#include "tallydex/options.h"
#include "tallydex/recovery.h"
#include "tallydex/runlock.h"
#include "tallydex/textfile.h"

using namespace orda;

namespace tallydex {

namespace {

// Records (header records left out) in the five data files prefix +
// "FILES_n.CTL" of the LAN directory; those that cannot be opened count 0.
int64_t records_in(const char* prefix) {
  const char* const prefixes[kDatabases] = {prefix, prefix, prefix, prefix, prefix};
  return records_of(prefixes);
}

// When no listing that the run would read can be opened (a share that did
// not mount, a forgotten DOSDRIVE_ variable), a run would replace the
// catalogue with an empty one: true after saying so. CD-ROM directories in
// CD mode are not read, and do not count.
bool nothing_reachable(bool cd_mode) {
  // Each distinct reason once, the first few named: a list of thousands of
  // missing areas gives one short line, in time that grows with the list.
  constexpr size_t kReasonsNamed = 3;
  std::unordered_set<std::string> reasons;
  std::string why;
  bool any = false;
  int cd_areas = 0;
  for (const FD_ENTRY* entry = FIRST_FD; entry != nullptr; entry = entry->NEXT) {
    if (cd_mode && entry->CDROM) {
      ++cd_areas;
      continue;
    }
    any = true;
    std::string reason = unmapped_drive(entry->DIR_PATH);
    if (reason.empty()) {
      TEXT_FILE* listing = text_open(entry->LISTING_PATH);
      if (listing != nullptr) {
        text_close(listing);
        return false;
      }
      reason = why_unopened(entry->LISTING_PATH);
    }
    if (reasons.insert(reason).second && reasons.size() <= kReasonsNamed) {
      why += (why.empty() ? "" : "; ") + reason;
    }
  }
  if (!any) return false;
  if (reasons.size() > kReasonsNamed) {
    why += "; and " + std::to_string(reasons.size() - kReasonsNamed) + " more";
  }
  diag("%s", why.c_str());
  if (cd_areas == 0) {
    diag("no listing of KVDIR.BBS can be read; nothing was changed");
  } else {
    // The carried-over records alone would make a catalogue of the discs
    // only: the areas whose listings are missing are what went wrong.
    diag("no listing of an area of KVDIR.BBS off CD-ROM can be read (those above); with /CD the %d"
         " CD-ROM area%s not read but carried over from the last run; nothing was changed",
         cd_areas, cd_areas == 1 ? " is" : "s are");
  }
  return true;
}

// The end of a run that cannot finish: the databases it was building are
// dropped and the last complete catalogue is put back.
int failed_run(ORDA_FCB* db_fcb[kDatabases]) {
  discard_databases(db_fcb);
  restore_catalogue();
  return 1;
}

// Gives back the directory list and the run's lock (once taken) on every
// way out of a run that loaded the list.
class RunCleanup {
 public:
  RunCleanup() = default;
  ~RunCleanup() {
    free_fd_table();
    release_run_lock(run_lock);
  }
  RunCleanup(const RunCleanup&) = delete;
  RunCleanup& operator=(const RunCleanup&) = delete;

  int run_lock = RUN_LOCK_NONE;
};

}  // namespace

int64_t records_of(const char* const prefixes[kDatabases]) {
  int64_t records = 0;
  for (int n = 0; n < kDatabases; ++n) {
    char path[128];
    database_path(path, sizeof path, LAN_PATH, prefixes[n], n, "CTL");
    const int h = dos::open(path, dos::kOpenRead | dos::kDenyNone);
    if (h < 0) continue;
    const int32_t length = dos::length(h);
    dos::close(h);
    if (length >= FILE_REC_LEN) records += length / FILE_REC_LEN - 1;
  }
  return records;
}

void reset_run_counters() {
  FILE_COUNTER = 0;
  CACHE_HIT_COUNT = 0;
  CACHE_MISS_COUNT = 0;
  DUP_FILE_COUNT = 0;
  reset_add_outcomes();
  reset_unopened_listings();
  reset_listing_tally();
  DC_CNT = 0;
  DC_PTR = 0;
}

int tallydex_main(int argc, const char* const* argv) {
  set_prime_table();
  const RUN_OPTIONS opts = scan_args(argc, argv);
  // Asking how to run the program must not run it.
  if (opts.help) {
    print_usage();
    return 0;
  }
  if (opts.version) {
    print_version();
    return 0;
  }
  for (const char* arg : opts.ignored) diag("ignoring unknown argument \"%s\" (see tallydex --help)", arg);
  print_banner();
  // A check reads as far as the run would, and ends where it would end.
  const auto end = [&opts](int code) { return opts.check ? check_verdict(code) : code; };
  if (set_home() != 0) return end(1);
  read_kv_cnf();

  switch (load_directory_list()) {
    case LOAD_NO_FILE:
      return end(1);
    case LOAD_EMPTY:
      return end(0);
    case LOAD_OK:
      break;
  }
  RunCleanup cleanup;
  BEGIN_PRIME = choose_begin_prime(opts.size_arg);
  if (nothing_reachable(opts.cd_mode)) return end(1);
  if (opts.check) return end(check_run(opts));

  cleanup.run_lock = take_run_lock();
  if (cleanup.run_lock == RUN_LOCK_HELD || cleanup.run_lock == RUN_LOCK_FAILED) return 1;
  if (begin_rotation() != 0) return 1;

  printf("\n\n");
  printf("\nInitializing new database...\n");
  ORDA_FCB* db_fcb[kDatabases] = {};
  uint32_t db_count[kDatabases] = {};
  if (create_databases(db_fcb, db_count) != 0) return failed_run(db_fcb);

  reset_run_counters();
  bool carry_on = true;
  if (opts.cd_mode) {
    printf("\nLoading CD-ROM files from old database");
    carry_on = GET_CDROM_RECORDS(db_fcb, db_count);
  }
  if (carry_on) carry_on = process_directories(opts.cd_mode, db_fcb, db_count);
  if (!carry_on || flush_databases(db_fcb) != 0) return failed_run(db_fcb);

  print_totals();
  if (close_databases(db_fcb, db_count) != 0) return failed_run(db_fcb);
  // Decided while the marker still says where the last complete catalogue
  // is: a catalogue shrunk by more than half is a failed run, unless the
  // sysop says it is meant.
  const int64_t previous = records_in("O");
  const int64_t now = records_in("");
  if (now * 2 < previous) {
    if (!opts.accept_shrink) {
      diag("the new catalogue holds %lld records, fewer than half of the last complete one's %lld;"
           " that one is put back (run with --accept-shrink to accept the smaller one)",
           static_cast<long long>(now), static_cast<long long>(previous));
      report_unopened_listings();
      return failed_run(db_fcb);
    }
    diag("the new catalogue holds %lld records, fewer than half of the previous one's %lld;"
         " accepted (--accept-shrink); the previous one is kept as OFILES_0..OFILES_4 in %s",
         static_cast<long long>(now), static_cast<long long>(previous),
         host_name(LAN_PATH[0] ? LAN_PATH : ".").c_str());
  }
  if (end_rotation() != 0) return 1;
  report_unopened_listings();
  report_refused_names();
  return 0;
}

}  // namespace tallydex
