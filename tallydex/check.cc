#include "tallydex/check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "store/orda.h"
#include "tallydex/catalogue.h"
#include "tallydex/cdrom.h"
#include "tallydex/config.h"
#include "tallydex/dbset.h"
#include "tallydex/dcache.h"
#include "tallydex/diag.h"
#include "tallydex/dirtable.h"
#include "tallydex/filerec.h"
#include "tallydex/listing.h"
#include "tallydex/run.h"

using namespace orda;

namespace tallydex {

namespace {

// The store as the check stands it in: the names it holds, refusing a live
// one again as the store's add does, and what was offered to it.
struct Offered {
  std::unordered_set<std::string> live;
  bool carrying = false;
  int64_t carried = 0;      // CD-ROM records taken over
  int64_t on_disk = 0;      // listed files found in the cache or on disk, duplicates included
  int64_t by_listing = 0;   // listed files described by their listing line alone, likewise
};
Offered g_offered;

int16_t offer(ORDA_FCB* block) {
  if (!g_offered.carrying)
    ++(block->REC_BUF[REC_ORIGIN] == ORIGIN_LISTING ? g_offered.by_listing : g_offered.on_disk);
  std::string key = ascii_upper(std::string(block->KEY));
  if (g_offered.live.count(key) != 0) {
    block->fail_reason = orda::kFailDuplicate;
    return -1;
  }
  // A record carried over as deleted holds no name against later ones.
  if (block->REC_BUF[REC_DELETED] == 0) g_offered.live.insert(std::move(key));
  if (g_offered.carrying) ++g_offered.carried;
  return 0;
}

// Whether a run could rename, delete and create files in the database
// directory; false after saying why not.
bool directory_writable() {
  const char* dir = LAN_PATH[0] != '\0' ? LAN_PATH : ".";
  char host[4096];
  if (!is_directory(LAN_PATH) || dos::resolve(dir, host, sizeof host) != 0) {
    diag("the database directory %s cannot be used: %s; a run could not create the catalogue",
         host_name(dir).c_str(), dos::reason(dos::last_error() != dos::kErrNone
                                                 ? dos::last_error()
                                                 : uint16_t{dos::kErrPathNotFound}));
    return false;
  }
  if (faccessat(AT_FDCWD, host, W_OK | X_OK, AT_EACCESS) != 0) {
    diag("cannot write in the database directory %s: %s; a run could neither set the"
         " catalogue aside nor create a new one",
         host, strerror(errno));
    return false;
  }
  printf("\nDatabase directory %s%s(%s): a run can write there", LAN_PATH, LAN_PATH[0] ? " " : "", host);
  return true;
}

// Whether another run holds the run lock now; the lock is looked at, not
// taken.
bool run_at_work() {
  char path[128];
  snprintf(path, sizeof path, "%s%s", LAN_PATH, kRunLockName);
  const int h = dos::open(path, dos::kOpenRead | dos::kDenyNone);
  if (h < 0) return false;  // no run made it yet; a run makes it
  const int held = dos::held_elsewhere(h, 0, 1);
  dos::close(h);
  if (held != 1) return false;
  diag("another run is rebuilding the catalogue in %s (it holds %s); a run now would change"
       " nothing and fail",
       host_name(LAN_PATH[0] ? LAN_PATH : ".").c_str(), host_name(path).c_str());
  return true;
}

// Which data file holds each database's last complete set, "" (FILES_n) or
// "O" (OFILES_n), as the run's marker says; true when the marker is there.
bool complete_catalogue(const char* prefixes[kDatabases]) {
  char states[kDatabases] = {};
  char path[128];
  snprintf(path, sizeof path, "%s%s", LAN_PATH, kRunMarkerName);
  const int h = dos::open(path, dos::kOpenRead | dos::kDenyNone);
  if (h >= 0) {
    dos::read(h, states, sizeof states);
    dos::close(h);
  }
  for (int n = 0; n < kDatabases; ++n) {
    char files[128];
    database_path(files, sizeof files, LAN_PATH, "", n, "CTL");
    const bool set_aside =
        states[n] == ROTATE_SET_ASIDE || (states[n] == ROTATE_RENAMING && !FEXIST(files));
    prefixes[n] = set_aside ? "O" : "";
  }
  return h >= 0;
}

// Offers every listed file and, in CD mode, every CD-ROM record of the
// last complete catalogue to the stand-in store, through the run's own
// code; the run's console lines come out as the run prints them.
void read_as_the_run(bool cd_mode, const char* const prefixes[kDatabases]) {
  ORDA_FCB* blocks[kDatabases] = {};
  uint32_t counts[kDatabases] = {};
  for (int n = 0; n < kDatabases; ++n) {
    blocks[n] = ALLOCATE_FCB();
    if (blocks[n] == nullptr) {
      diag("no memory left to check the catalogue");
      discard_databases(blocks);
      return;
    }
    blocks[n]->REC_LEN = FILE_REC_LEN;
    strcpy(blocks[n]->DB_PATH, LAN_PATH);
    database_name(blocks[n]->DB_NAME, sizeof blocks[n]->DB_NAME, "", n);
  }
  g_offered = Offered();
  reset_run_counters();
  add_instead = offer;
  if (cd_mode) {
    printf("\nLoading CD-ROM files from old database");
    g_offered.carrying = true;
    GET_CDROM_RECORDS(blocks, counts, prefixes);
    g_offered.carrying = false;
  }
  process_directories(cd_mode, blocks, counts);
  add_instead = nullptr;
  discard_databases(blocks);
}

void count_line(int64_t count, const char* what) {
  printf("\n%5lld %s", static_cast<long long>(count), what);
}

}  // namespace

int check_run(const RUN_OPTIONS& opts) {
  printf("\n\nChecking what a run would do; nothing is written.");
  bool would_succeed = directory_writable();
  const bool at_work = run_at_work();
  if (at_work) would_succeed = false;
  const char* prefixes[kDatabases];
  // While another run is at work, the marker is that run's.
  if (complete_catalogue(prefixes) && !at_work)
    printf("\nThe last run did not finish: a run would first put its last complete catalogue"
           " back");

  read_as_the_run(opts.cd_mode, prefixes);
  print_totals();

  int64_t areas = 0;
  int64_t cd_areas = 0;
  for (const FD_ENTRY* e = FIRST_FD; e != nullptr; e = e->NEXT) {
    ++areas;
    cd_areas += e->CDROM;
  }
  const listing_tally& listed = listing_counts();
  const int64_t offered = g_offered.on_disk + g_offered.by_listing;
  printf("\n\nWhat a run would do:");
  count_line(areas, "areas in KVDIR.BBS");
  if (cd_areas > 0)
    count_line(cd_areas, opts.cd_mode ? "CD-ROM areas carried over from the last catalogue (/CD)"
                                      : "CD-ROM areas read like the others (without /CD)");
  count_line(listed.unopened, "listings or includes that cannot be opened");
  count_line(listed.names, "file names listed");
  count_line(g_offered.on_disk, "files found on disk");
  count_line(g_offered.by_listing, "files described by their listing line alone");
  count_line(listed.names - offered, "listed files not found (\"Unable to locate\")");
  count_line(listed.refused,
             "names refused (\"Is not valid filename\"; separator lines not counted)");
  count_line(DUP_FILE_COUNT, "names already in the catalogue (\"possible duplicate\")");
  if (opts.cd_mode) count_line(g_offered.carried, "records carried over from CD-ROM areas");
  const int64_t previous = records_of(prefixes);
  const int64_t now = FILE_COUNTER;
  count_line(now, "records in the new catalogue");
  count_line(previous, "records in the last complete catalogue");

  // The run's own judgement of a catalogue that shrank.
  if (now * 2 < previous) {
    if (opts.accept_shrink) {
      diag("the new catalogue would hold %lld records, fewer than half of the previous one's"
           " %lld; accepted (--accept-shrink)",
           static_cast<long long>(now), static_cast<long long>(previous));
    } else {
      diag("the new catalogue would hold %lld records, fewer than half of the last complete"
           " one's %lld; a run would fail and put that one back (run with --accept-shrink to"
           " accept the smaller one)",
           static_cast<long long>(now), static_cast<long long>(previous));
      would_succeed = false;
    }
  }
  report_unopened_listings();
  report_refused_names();
  return would_succeed ? 0 : 1;
}

int check_verdict(int code) {
  if (code == 0)
    printf("\n\nCheck: a run would succeed (exit status 0). Nothing was written.\n");
  else
    printf("\n\nCheck: a run would fail (exit status 1); standard error says why. Nothing was"
           " written.\n");
  return code;
}

}  // namespace tallydex
