#include "tallydex/dbset.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "platform/dos/host.h"
#include "platform/dos/shell.h"
#include "tallydex/dcache.h"
#include "tallydex/diag.h"
#include "tallydex/dirtable.h"
#include "tallydex/listing.h"
#include "tallydex/readahead.h"
#include "tallydex/recovery.h"

using namespace orda;

namespace tallydex {

uint16_t BACKUP_FILE(const char* directory, const char* name, const char* extension) {
  char old_name[32];
  snprintf(old_name, sizeof old_name, "O%s", name);
  char path[128];
  database_path(path, sizeof path, directory, old_name, extension);
  if (FEXIST(path)) dos::unlink(path);

  char current[128];
  database_path(current, sizeof current, directory, name, extension);
  char target[40];
  database_path(target, sizeof target, "", old_name, extension);
  printf("REN  %s  %s\n", current, target);
  // The shell's own message goes to the same console.
  fflush(stdout);
  return shell::ren(current, target) == 0 ? uint16_t{dos::kErrNone} : dos::last_error();
}

namespace {

const char* const kExtensions[] = {"CTL", "IDX"};

// Why the last rename of set_aside failed (0 when none did): the reason a
// database that stayed in place cannot be created beside.
uint16_t g_rename_error = dos::kErrNone;

// Sets database n's files aside, recording the step for a run that is
// stopped part-way (the backups of the run before are gone, and the marker
// already says 'R'). False when the run must end.
bool set_aside(int n, const char* name) {
  for (const char* ext : kExtensions) {
    const uint16_t e = BACKUP_FILE(LAN_PATH, name, ext);
    char current[128];
    database_path(current, sizeof current, LAN_PATH, "", n, ext);
    if (e != dos::kErrNone && FEXIST(current)) {
      g_rename_error = e;
      DIAG("cannot rename %s to O%s.%s: %s", HOST_NAME(current).c_str(), name, ext,
           dos::reason(e));
    }
  }
  return !DATABASE_SET_ASIDE(n) || MARK_DATABASE(n, ROTATE_SET_ASIDE) == 0;
}

}  // namespace

int CREATE_DATABASES(ORDA_FCB* db_fcb[kDatabases], uint32_t db_count[kDatabases]) {
  for (int n = 0; n < kDatabases; ++n) {
    char name[16];
    database_name(name, sizeof name, "", n);
    if (!set_aside(n, name)) {
      DISCARD_DATABASES(db_fcb);
      return 1;
    }

    ORDA_FCB* block = ALLOCATE_FCB();
    db_fcb[n] = block;
    if (block == nullptr) {
      printf("\nERROR: cannot create ORDA index and data file: %s%s\n", LAN_PATH, name);
      DIAG("no memory left for database %s%s", HOST_NAME(LAN_PATH[0] ? LAN_PATH : ".").c_str(),
           name);
      DISCARD_DATABASES(db_fcb);
      return 1;
    }
    block->REC_LEN = FILE_REC_LEN;
    block->KEY_OFFSET = REC_FILE_NAME;
    block->KEY_TYPE = 0;
    strcpy(block->DB_PATH, LAN_PATH);
    ORDA_SLASHER(block);
    strcpy(block->DB_NAME, name);
    // The run's marker says which databases are complete: a new one need
    // not reach the disk before its names do.
    block->host_tracks_completion = 1;
    db_count[n] = 0;
    // A file that could not be set aside is a complete database: the store
    // must not be asked to create beside it.
    const bool clear = DATABASE_SET_ASIDE(n);
    if (!clear || ORDA(ORDA_OP_CREATE, block) != 0) {
      // The store's own record of the failure names the cause; a database
      // left in place failed for its rename's reason.
      uint16_t e = block->fail_dos_error != 0 ? block->fail_dos_error : dos::last_error();
      if (!clear) e = g_rename_error != dos::kErrNone ? g_rename_error : uint16_t{dos::kErrFileExists};
      printf("\nERROR: cannot create ORDA index and data file: %s%s\n", block->DB_PATH,
             block->DB_NAME);
      char data[128];
      database_path(data, sizeof data, block->DB_PATH, block->DB_NAME, "CTL");
      DIAG("cannot create database %s: %s", HOST_NAME(data).c_str(), dos::reason(e));
      DISCARD_DATABASES(db_fcb);
      return 1;
    }
    memset(block->REC_BUF, 0, FILE_REC_LEN);
    SEEKFILE(block->DAT_HANDLE, 0, 0);
    if (WRITEFILE(block->DAT_HANDLE, block->REC_BUF, FILE_REC_LEN) != FILE_REC_LEN) {
      char data[128];
      database_path(data, sizeof data, block->DB_PATH, block->DB_NAME, "CTL");
      DIAG("cannot write %s: %s", HOST_NAME(data).c_str(), dos::reason(dos::last_error()));
      DISCARD_DATABASES(db_fcb);
      return 1;
    }
    // Every run builds the databases anew and keeps the previous set until
    // they are complete, so their writes may wait in memory until
    // FLUSH_DATABASES (without memory for it they go out at once).
    defer_writes(block);
  }
  return 0;
}

int FLUSH_DATABASES(ORDA_FCB* const db_fcb[kDatabases]) {
  for (int n = 0; n < kDatabases; ++n) {
    ORDA_FCB* block = db_fcb[n];
    if (block == nullptr || !block->OPEN_FLAG || flush_writes(block) == 0) continue;
    char data[128];
    database_path(data, sizeof data, block->DB_PATH, block->DB_NAME, "CTL");
    DIAG("cannot finish database %s: %s", HOST_NAME(data).c_str(),
         dos::reason(block->fail_dos_error));
    return 1;
  }
  return 0;
}

bool PROCESS_DIRECTORIES(bool cd_mode, ORDA_FCB* const db_fcb[kDatabases],
                         uint32_t db_count[kDatabases]) {
  ReadAhead read_ahead(dos::host::current(), FIRST_FD, LAN_PATH, cd_mode,
                       read_ahead_workers());
  for (FD_ENTRY* entry = FIRST_FD; entry != nullptr; entry = entry->NEXT) {
    printf("\nProcessing directory: %s", entry->DIR_PATH);
    if (cd_mode && entry->CDROM) continue;
    DIR_PATH_OFF_DRIVES = false;
    char listing[sizeof entry->LISTING_PATH];
    strcpy(listing, entry->LISTING_PATH);
    const std::unique_ptr<dos::SearchSnapshot> ready = read_ahead.take(entry);
    PRE_LOAD_DCACHE(entry->DIR_PATH, ready.get());
    if (!PROCESS_FILES_BBS(listing, entry, db_fcb, db_count)) return false;
  }
  return true;
}

void PRINT_TOTALS() {
  printf("\n\n%5ld Files processed.", static_cast<long>(FILE_COUNTER));
  printf("\n%5ld Cache hit count.", static_cast<long>(CACHE_HIT_COUNT));
  printf("\n%5ld Cache miss count.", static_cast<long>(CACHE_MISS_COUNT));
  printf("\n%5ld Duplicate File Count.\n", static_cast<long>(DUP_FILE_COUNT));
}

int CLOSE_DATABASES(ORDA_FCB* db_fcb[kDatabases], const uint32_t db_count[kDatabases]) {
  // Every count first, then all ten files committed at once (one wait for
  // the disk instead of ten); each close then commits what is left, and
  // reports it. A file whose commit failed fails every later commit too,
  // so its close names it.
  bool counted[kDatabases] = {};
  uint16_t count_error[kDatabases] = {};
  int16_t handles[2 * kDatabases];
  int open = 0;
  for (int n = 0; n < kDatabases; ++n) {
    ORDA_FCB* block = db_fcb[n];
    if (block == nullptr || !block->OPEN_FLAG) continue;
    counted[n] = SEEKFILE(block->DAT_HANDLE, 0, 0) == 0 &&
                 READFILE(block->DAT_HANDLE, block->REC_BUF, FILE_REC_LEN) == FILE_REC_LEN;
    le::put32(block->REC_BUF + REC_FILE_COUNT, db_count[n]);
    counted[n] = counted[n] && SEEKFILE(block->DAT_HANDLE, 0, 0) == 0 &&
                 WRITEFILE(block->DAT_HANDLE, block->REC_BUF, FILE_REC_LEN) == FILE_REC_LEN;
    count_error[n] = dos::last_error();
    handles[open++] = block->DAT_HANDLE;
    if (block->IDX_HANDLE > 0) handles[open++] = block->IDX_HANDLE;
  }
  const bool committed = commit_files(handles, open) == 0;
  const uint16_t commit_error = dos::last_error();
  for (int n = 0; n < kDatabases; ++n) {
    ORDA_FCB* block = db_fcb[n];
    if (block == nullptr) continue;
    if (block->OPEN_FLAG) {
      char data[128];
      database_path(data, sizeof data, block->DB_PATH, block->DB_NAME, "CTL");
      bool ok = counted[n];
      uint16_t e = count_error[n];
      // Close commits the files: a commit that fails leaves its reason.
      if (ORDA(ORDA_OP_CLOSE, block) != 0) {
        if (ok) e = static_cast<uint16_t>(block->fail_dos_error);
        ok = false;
      }
      if (!ok) {
        DIAG("cannot finish database %s: %s", HOST_NAME(data).c_str(),
             dos::reason(e == dos::kErrNone ? uint16_t{dos::kErrDiskFull} : e));
        return 1;
      }
    }
    RELEASE_FCB(block);
    db_fcb[n] = nullptr;
  }
  if (!committed) {
    DIAG("cannot write the new catalogue in %s to the disk: %s",
         HOST_NAME(LAN_PATH[0] ? LAN_PATH : ".").c_str(), dos::reason(commit_error));
    return 1;
  }
  return 0;
}

void DISCARD_DATABASES(ORDA_FCB* db_fcb[kDatabases]) {
  for (int n = 0; n < kDatabases; ++n) {
    ORDA_FCB* block = db_fcb[n];
    if (block == nullptr) continue;
    if (block->OPEN_FLAG) ORDA(ORDA_OP_CLOSE, block);
    RELEASE_FCB(block);
    db_fcb[n] = nullptr;
  }
}

}  // namespace tallydex
