#include "tallydex/dbset.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "platform/dos/shell.h"
#include "tallydex/dcache.h"
#include "tallydex/dirtable.h"
#include "tallydex/listing.h"

void BACKUP_FILE(const char* directory, const char* name, const char* extension) {
  char old_name[32];
  snprintf(old_name, sizeof old_name, "O%s", name);
  char path[128];
  snprintf(path, sizeof path, "%s%s.%s", directory, old_name, extension);
  if (FEXIST(path)) dos::unlink(path);

  char current[128];
  snprintf(current, sizeof current, "%s%s.%s", directory, name, extension);
  char target[40];
  snprintf(target, sizeof target, "%s.%s", old_name, extension);
  printf("REN  %s  %s\n", current, target);
  // The shell's own message goes to the same console.
  fflush(stdout);
  shell::ren(current, target);
}

int CREATE_DATABASES(ORDA_FCB* db_fcb[kDatabases], uint32_t db_count[kDatabases]) {
  for (int n = 0; n < kDatabases; ++n) {
    char name[16];
    snprintf(name, sizeof name, "FILES_%u", static_cast<unsigned>(n));
    BACKUP_FILE(LAN_PATH, name, "CTL");
    BACKUP_FILE(LAN_PATH, name, "IDX");

    ORDA_FCB* block = ALLOCATE_FCB();
    db_fcb[n] = block;
    if (block == nullptr) {
      printf("\nERROR: cannot create ORDA index and data file: %s%s\n", LAN_PATH, name);
      CLOSE_DATABASES(db_fcb, db_count);
      return 1;
    }
    block->REC_LEN = FILE_REC_LEN;
    block->KEY_OFFSET = REC_FILE_NAME;
    block->KEY_TYPE = 0;
    strcpy(block->DB_PATH, LAN_PATH);
    ORDA_SLASHER(block);
    strcpy(block->DB_NAME, name);
    db_count[n] = 0;
    if (ORDA(ORDA_OP_CREATE, block) != 0) {
      printf("\nERROR: cannot create ORDA index and data file: %s%s\n", block->DB_PATH,
             block->DB_NAME);
      CLOSE_DATABASES(db_fcb, db_count);
      return 1;
    }
    memset(block->REC_BUF, 0, FILE_REC_LEN);
    SEEKFILE(block->DAT_HANDLE, 0, 0);
    WRITEFILE(block->DAT_HANDLE, block->REC_BUF, FILE_REC_LEN);
  }
  return 0;
}

void PROCESS_DIRECTORIES(bool cd_mode, ORDA_FCB* const db_fcb[kDatabases],
                         uint32_t db_count[kDatabases]) {
  for (FD_ENTRY* entry = FIRST_FD; entry != nullptr; entry = entry->NEXT) {
    printf("\nProcessing directory: %s", entry->DIR_PATH);
    if (cd_mode && entry->CDROM) continue;
    char listing[sizeof entry->LISTING_PATH];
    strcpy(listing, entry->LISTING_PATH);
    PRE_LOAD_DCACHE(entry->DIR_PATH);
    PROCESS_FILES_BBS(listing, entry, db_fcb, db_count);
  }
}

void PRINT_TOTALS() {
  printf("\n\n%5ld Files processed.", static_cast<long>(FILE_COUNTER));
  printf("\n%5ld Cache hit count.", static_cast<long>(CACHE_HIT_COUNT));
  printf("\n%5ld Cache miss count.", static_cast<long>(CACHE_MISS_COUNT));
  printf("\n%5ld Duplicate File Count.\n", static_cast<long>(DUP_FILE_COUNT));
}

void CLOSE_DATABASES(ORDA_FCB* db_fcb[kDatabases], const uint32_t db_count[kDatabases]) {
  for (int n = 0; n < kDatabases; ++n) {
    ORDA_FCB* block = db_fcb[n];
    if (block == nullptr) continue;
    if (block->OPEN_FLAG) {
      SEEKFILE(block->DAT_HANDLE, 0, 0);
      READFILE(block->DAT_HANDLE, block->REC_BUF, FILE_REC_LEN);
      le::put32(block->REC_BUF + REC_FILE_COUNT, db_count[n]);
      SEEKFILE(block->DAT_HANDLE, 0, 0);
      WRITEFILE(block->DAT_HANDLE, block->REC_BUF, FILE_REC_LEN);
      ORDA(ORDA_OP_CLOSE, block);
    }
    RELEASE_FCB(block);
    db_fcb[n] = nullptr;
  }
}
