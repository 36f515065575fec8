#include "tallydex/filerec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/dos/dos.h"
#include "tallydex/dcache.h"
#include "tallydex/diag.h"
#include "tallydex/strings.h"

using namespace orda;

namespace tallydex {

int32_t FILE_COUNTER;
int32_t DUP_FILE_COUNT;
bool DIR_PATH_OFF_DRIVES;
int16_t (*add_instead)(ORDA_FCB* block);

namespace {
bool g_full_reported[kDatabases];

// The keys a database accepted this run, as 32-bit hashes in the order
// accepted (sorted only once asked). Nothing is deleted during a run, so
// each live key accepted holds a slot of its own: once a database holds as
// many as its index has slots, at the largest size it can grow to, every
// slot is taken and none can be reused, and a key it never accepted can
// only be refused as full. The store, which says so only after walking all
// the slots, need not be asked. A key whose hash is there may be a
// duplicate, and goes to the store.
struct AcceptedKeys {
  const ORDA_FCB* block;
  std::vector<uint32_t> hashes;
  bool sorted = false;
  uint16_t slots = 0;          // the index's size after the last add
  bool holds_deleted = false;  // a record accepted as deleted (reusable)

  bool every_slot_taken() const {
    return !holds_deleted && slots >= PRIME[6] && hashes.size() >= slots;
  }
  void insert(uint32_t hash) {
    hashes.push_back(hash);
    sorted = false;
  }
  bool contains(uint32_t hash) {
    if (!sorted) std::sort(hashes.begin(), hashes.end());
    sorted = true;
    return std::binary_search(hashes.begin(), hashes.end(), hash);
  }
};
// One for each database of the run; a run has five.
std::vector<AcceptedKeys> g_accepted;

AcceptedKeys& accepted_by(const ORDA_FCB* block) {
  for (AcceptedKeys& a : g_accepted)
    if (a.block == block) return a;
  g_accepted.push_back(AcceptedKeys{block, {}});
  return g_accepted.back();
}

// The store compares keys without regard to the case of ASCII letters.
uint32_t key_hash(const char* key) {
  uint32_t h = 2166136261u;
  for (; *key != '\0'; ++key) h = (h ^ static_cast<uint8_t>(ascii_upper(*key))) * 16777619u;
  return h;
}

}  // namespace

int FN_HASH(const char* name) {
  CRC_REG_HI = 0xFFFF;
  CRC_REG_LO = 0xFFFF;
  const char* end = name;
  while (*end != '\0' && *end != '.') ++end;
  static const uint8_t kZeros[4] = {};
  ccitt_crc32_bytes(name, static_cast<int16_t>(end - name));
  ccitt_crc32_bytes(kZeros, 4);
  return static_cast<uint16_t>(CRC_REG_HI ^ CRC_REG_LO) % 5;
}

namespace {

void put_date(uint8_t* rec, uint16_t date) {
  rec[REC_FILE_DAY] = static_cast<uint8_t>(date & 0x1F);
  rec[REC_FILE_MONTH] = static_cast<uint8_t>((date >> 5) & 0x0F);
  le::put16(rec + REC_FILE_YEAR, static_cast<uint16_t>((date >> 9) + 1980));
}

// The decimal number at pos after optional blanks; 0 without digits. A
// number too large for 32 bits reads as the largest 32-bit value.
uint32_t column_number(const char* line, int pos) {
  const char* p = line + pos;
  while (*p == ' ') ++p;
  uint64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<unsigned>(*p - '0');
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu + uint64_t{1};
  }
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// Size, date and origin from the file itself; false when it cannot be opened.
bool from_disk(uint8_t* rec, const char* full) {
  int h = dos::open(full, dos::kOpenRead | dos::kDenyNone);
  if (h < 0) return false;
  uint16_t date = 0;
  uint16_t time = 0;
  dos::get_ftime(h, &date, &time);
  put_date(rec, date);
  uint32_t size = 0;
  dos::size32(h, &size);
  le::put32(rec + REC_FILE_SIZE, size);
  rec[REC_ORIGIN] = ORIGIN_DISK;
  dos::close(h);
  return true;
}

// Size and date from the fixed columns of a listing line marked with '*' at
// position 41; false when the line has no such mark.
bool from_listing(uint8_t* rec, const char* line) {
  if (strlen(line) < 42 || line[41] != '*') return false;
  char cols[80];
  COPY_P(cols, line, sizeof cols);
  cols[35] = ' ';
  cols[38] = ' ';
  rec[REC_FILE_MONTH] = static_cast<uint8_t>(column_number(cols, 33));
  rec[REC_FILE_DAY] = static_cast<uint8_t>(column_number(cols, 36));
  le::put16(rec + REC_FILE_YEAR, static_cast<uint16_t>(column_number(cols, 38)));
  le::put32(rec + REC_FILE_SIZE, column_number(cols, 12));
  rec[REC_ORIGIN] = ORIGIN_LISTING;
  return true;
}

}  // namespace

int16_t add_record(ORDA_FCB* block, uint32_t* count) {
  COPY_P(block->KEY, reinterpret_cast<const char*>(block->REC_BUF + REC_FILE_NAME), 31);
  ++*count;
  if (add_instead != nullptr) return add_instead(block);
  AcceptedKeys& accepted = accepted_by(block);
  const uint32_t hash = key_hash(block->KEY);
  if (accepted.every_slot_taken() && !accepted.contains(hash)) {
    // The refusal the store would give, as it would give it.
    block->fail_reason = orda::kFailFull;
    block->fail_dos_error = 0;
    block->swap_error = 0;
    return ORDA_FAIL;
  }
  const int16_t result = ORDA(ORDA_OP_ADD, block);
  if (result != 0) return result;
  // The add leaves the size of the store's index in HASH_MAX.
  accepted.slots = HASH_MAX;
  accepted.holds_deleted = accepted.holds_deleted || block->REC_BUF[REC_DELETED] != 0;
  accepted.insert(hash);
  return result;
}

void reset_add_outcomes() {
  for (bool& reported : g_full_reported) reported = false;
  g_accepted.clear();
}

Refusal refusal_of(int n, const ORDA_FCB* block) {
  if (block->fail_reason == orda::kFailDuplicate) return Refusal::kDuplicate;
  char data[128];
  database_path(data, sizeof data, block->DB_PATH, block->DB_NAME, "CTL");
  const char* file = reinterpret_cast<const char*>(block->REC_BUF + REC_FILE_NAME);
  // Full, with no growth of the index that failed on the way: the store
  // holds all it can.
  if (block->fail_reason == orda::kFailFull && block->swap_error == 0) {
    if (!g_full_reported[n])
      diag("database %s is full (65,521 index slots or 65,535 records): %.12s and every further"
           " file for it are left out",
           host_name(data).c_str(), file);
    g_full_reported[n] = true;
    return Refusal::kFull;
  }
  if (block->fail_reason == orda::kFailFull) {
    diag("the index of %s could not grow: %s", host_name(data).c_str(),
         block->swap_error == orda::kSwapNoRoom ? "the new index had no room"
                                                : dos::reason(block->swap_error));
  } else if (block->fail_reason == orda::kFailIo) {
    // A write that moved nothing without an error is a full disk.
    const uint16_t e = block->fail_dos_error == 0 ? uint16_t{dos::kErrDiskFull} : block->fail_dos_error;
    diag("cannot add %.12s to %s: %s", file, host_name(data).c_str(), dos::reason(e));
  } else {
    diag("cannot add %.12s to %s: %s", file, host_name(data).c_str(),
         block->fail_reason == orda::kFailLock ? "locked by another program" : "the store is not open");
  }
  diag("the run ends here; the last complete catalogue is kept");
  return Refusal::kRunEnds;
}

bool ADD_TALLYDEX(const char* name, const FD_ENTRY* entry, ORDA_FCB* const db_fcb[kDatabases],
                  const char* line, uint32_t db_count[kDatabases], uint8_t cdrom,
                  uint8_t dc4_mark) {
  const int n = FN_HASH(name);
  uint8_t* rec = db_fcb[n]->REC_BUF;
  char* rec_name = reinterpret_cast<char*>(rec + REC_FILE_NAME);
  char* rec_path = reinterpret_cast<char*>(rec + REC_DIR_PATH);
  rec[REC_DELETED] = 0;
  strcpy(rec_name, name);
  strcpy(rec_path, entry->DIR_PATH);

  if (DCACHE_LOOKUP(name)) {
    const DCACHE_ENTRY& hit = DIR_TABLE[DC_PTR];
    le::put32(rec + REC_FILE_SIZE, static_cast<uint32_t>(hit.FILE_SIZE));
    put_date(rec, hit.FILE_DATE);
    rec[REC_ORIGIN] = ORIGIN_DISK;
  } else {
    char full[80];
    const int length = snprintf(full, sizeof full, "%s%s", entry->DIR_PATH, name);
    str_upper(full);
    // A name the directory search would show, which the whole cache of
    // this very directory lacks, is not there and needs no open to find
    // that out (unless the full name was cut).
    const bool not_there = DIR_PATH_OFF_DRIVES ||
                           (length < static_cast<int>(sizeof full) && dos::search_shows(name) &&
                            dcache_complete_for(entry->DIR_PATH));
    if ((not_there || !from_disk(rec, full)) && !from_listing(rec, line)) {
      printf("\nUnable to locate: %s", full);
      // A host file may carry a name no DOS program can open.
      if (!invalid_dos_component(name).empty())
        diag("%s: \"%s\" is not a valid DOS name, so it cannot be looked up", host_name(full).c_str(), name);
      return true;
    }
  }
  memcpy(rec + REC_PRIVEL_BITS, entry->PRIVEL_BITS, sizeof entry->PRIVEL_BITS);
  rec[REC_CDROM] = cdrom;
  rec[REC_DC4_MARK] = dc4_mark;

  if (add_record(db_fcb[n], &db_count[n]) != 0) {
    const Refusal why = refusal_of(n, db_fcb[n]);
    if (why == Refusal::kDuplicate) {
      printf("\nUnable to add %s%s to database, possible duplicate.", rec_path, rec_name);
      ++DUP_FILE_COUNT;
    }
    return why != Refusal::kRunEnds;
  }
  if (++FILE_COUNTER % FILE_COUNTER_MAX == 0)
    printf("\n%5ld.  %s%s", static_cast<long>(FILE_COUNTER), rec_path, rec_name);
  return true;
}

}  // namespace tallydex
