#include "tallydex/run.h"

#include <cstdio>

#include "store/orda.h"
#include "tallydex/cdrom.h"
#include "tallydex/config.h"
#include "tallydex/dbset.h"
#include "tallydex/dcache.h"
#include "tallydex/dirtable.h"
#include "tallydex/options.h"
#include "tallydex/recovery.h"
#include "tallydex/runlock.h"

namespace {

// The end of a run that cannot finish: the databases it was building are
// dropped and the last complete catalogue is put back.
int failed_run(ORDA_FCB* db_fcb[kDatabases], int run_lock) {
  DISCARD_DATABASES(db_fcb);
  RESTORE_CATALOGUE();
  FREE_FD_TABLE();
  RELEASE_RUN_LOCK(run_lock);
  return 1;
}

}  // namespace

int TALLYDEX_MAIN(int argc, const char* const* argv) {
  SET_PRIME_TABLE();
  const RUN_OPTIONS opts = SCAN_ARGS(argc, argv);
  PRINT_BANNER();
  if (SET_HOME() != 0) return 1;
  READ_KV_CNF();

  switch (LOAD_DIRECTORY_LIST()) {
    case LOAD_NO_FILE:
      return 1;
    case LOAD_EMPTY:
      return 0;
    case LOAD_OK:
      break;
  }
  BEGIN_PRIME = CHOOSE_BEGIN_PRIME(opts.size_arg);

  const int run_lock = TAKE_RUN_LOCK();
  if (run_lock == RUN_LOCK_HELD || run_lock == RUN_LOCK_FAILED) {
    FREE_FD_TABLE();
    return 1;
  }
  if (BEGIN_ROTATION() != 0) {
    FREE_FD_TABLE();
    RELEASE_RUN_LOCK(run_lock);
    return 1;
  }

  printf("\n\n");
  printf("\nInitializing new database...\n");
  ORDA_FCB* db_fcb[kDatabases] = {};
  uint32_t db_count[kDatabases] = {};
  if (CREATE_DATABASES(db_fcb, db_count) != 0) return failed_run(db_fcb, run_lock);

  FILE_COUNTER = 0;
  CACHE_HIT_COUNT = 0;
  CACHE_MISS_COUNT = 0;
  DUP_FILE_COUNT = 0;
  RESET_ADD_OUTCOMES();
  DC_CNT = 0;
  DC_PTR = 0;
  if (opts.cd_mode) {
    printf("\nLoading CD-ROM files from old database");
    GET_CDROM_RECORDS(db_fcb, db_count);
  }
  if (!RUN_FAILED) PROCESS_DIRECTORIES(opts.cd_mode, db_fcb, db_count);
  if (RUN_FAILED) return failed_run(db_fcb, run_lock);

  PRINT_TOTALS();
  if (CLOSE_DATABASES(db_fcb, db_count) != 0) return failed_run(db_fcb, run_lock);
  END_ROTATION();
  FREE_FD_TABLE();
  RELEASE_RUN_LOCK(run_lock);
  return 0;
}
