// ORDA: the record store.
//
// A store is a data file of fixed-length records (NAME.CTL) and an index of
// 6-byte slots (NAME.IDX), an open-addressed hash table over a prime number
// of slots, probed by double hashing on a 16-bit CRC of the record's key.
// Hosts work on a store through a control block and the dispatcher ORDA.
//
// Files, in both cases little-endian:
//   .CTL  record n at n * REC_LEN; record 0 is the host's header
//         (CTL_HEADER), written as zeros at creation and never touched again.
//   .IDX  slot 0 is the header: bytes 2..3 hold REC_COUNT (records appended
//         since creation). Slot h + 1 is the table entry for probe value h:
//         DELETED (1 byte), RECLAIMED (1 byte), SLOT_CRC (2), REC_NO (2; 0 =
//         empty). The table size is the file length / 6 - 1.
//
// Record conventions the library relies on:
//   text key (KEY_TYPE 0): byte 0 DELETED, key text NUL-terminated from byte
//     1 (KEY_OFFSET 1), byte 68 delete protection, bytes 150..153 record id
//     for read by id, bytes 154..155 key CRC (written by add). REC_LEN <= 176.
//   number key (KEY_TYPE 1): byte 0 DELETED, bytes 5..8 the 32-bit key
//     (KEY_OFFSET 5), bytes 9..10 key CRC. REC_LEN <= 16. KEY holds a text
//     whose CRC places the record, the same for add and read.
//
// The operations share program-wide work areas (below): they run one at a
// time and are not reentrant.
#pragma once

#include <cstdint>
#include <cstdio>

namespace orda {

// ---------------------------------------------------------------------------
// Control block

struct ORDA_MEMO;

struct ORDA_FCB {
  int16_t OPEN_FLAG;       // nonzero while both files are open
  int16_t LAN_FLAG;        // nonzero: operations take the two region locks
  int16_t DAT_HANDLE;      // DOS handle of the .CTL file
  int32_t DAT_POS;         // offset of the current record
  int16_t DAT_LOCKED;      // nonzero while the data lock is held
  int32_t DAT_LOCK_START;
  int32_t DAT_LOCK_LEN;
  int16_t IDX_HANDLE;      // DOS handle of the .IDX file
  int32_t IDX_POS;         // offset of the current slot
  int16_t IDX_LOCKED;      // nonzero while the index lock is held
  int32_t IDX_LOCK_START;
  int32_t IDX_LOCK_LEN;
  int16_t REC_LEN;         // record length, set by the host
  int16_t KEY_OFFSET;      // offset of the key in a record (add's duplicate test)
  int16_t KEY_TYPE;        // 0 text key, 1 number key
  char KEY[80];            // key text of the current request; upper-cased in place
  uint32_t KEY_ID;         // number key, or record id for read by id
  uint16_t KEY_CRC;        // key CRC for read by id
  char DB_PATH[80];        // directory of the files; empty = current directory
  char DB_NAME[16];        // base name, no extension
  uint8_t* REC_BUF;        // 176 bytes: record buffer of text-key stores
  uint8_t* NUM_BUF;        // 16 bytes: record buffer of number-key stores
  uint8_t* SLOT_BUF;       // 6 bytes: current slot, scratch for header slots
  // The library's own: what it keeps in memory of an unshared store's files
  // between operations. Hosts leave it alone.
  ORDA_MEMO* MEMO;
  // The library's own, cleared when each operation starts: why it failed
  // (orda::kFail*, or kFailNone), the DOS error code for kFailIo (else 0),
  // and why its index growth or reorganisation kept the old index (the DOS
  // error code of the step that failed, or orda::kSwapNoRoom; 0 when the
  // new index went in or none was built). An add or reorganisation that
  // keeps the old index may still succeed: only swap_error tells.
  int16_t fail_reason;
  uint16_t fail_dos_error;
  uint16_t swap_error;
  // How long (milliseconds) an operation waits for a region lock held
  // elsewhere before it gives up; 0 (as allocated): orda::kLockWaitMs.
  uint32_t lock_wait_ms;
  // Set by a host that records for itself whether a store it creates is
  // complete, and never takes an unfinished one for complete (TALLYDEX's
  // run marker): create then need not wait for the new files to reach the
  // disk before it names them. 0 (as allocated): it waits.
  uint8_t host_tracks_completion;
};

enum : int16_t {
  ORDA_REC_BUF_SIZE = 176,
  ORDA_NUM_BUF_SIZE = 16,
  ORDA_SLOT_SIZE = 6,
  ORDA_KEY_SIZE = 80,
  ORDA_MAX_REC_LEN = 256,
};

// Offsets inside records and slots.
enum : int16_t {
  ORDA_REC_DELETED = 0,
  ORDA_REC_PROTECT = 68,
  ORDA_REC_ID = 150,
  ORDA_REC_CRC = 154,
  ORDA_NUM_KEY = 5,
  ORDA_NUM_CRC = 9,
  ORDA_SLOT_DELETED = 0,
  ORDA_SLOT_RECLAIMED = 1,
  ORDA_SLOT_CRC = 2,
  ORDA_SLOT_REC_NO = 4,
};

// A zero-filled control block with its three buffers (contents not cleared),
// or nullptr when memory runs out.
ORDA_FCB* ALLOCATE_FCB();
// Frees the buffers and the block; nullptr does nothing. Does not close.
void RELEASE_FCB(ORDA_FCB* fcb);

// ---------------------------------------------------------------------------
// Dispatcher

enum : int16_t {
  ORDA_OP_CREATE = 0,
  ORDA_OP_OPEN = 1,
  ORDA_OP_CLOSE = 2,
  ORDA_OP_ADD_SCAN = 3,   // add; may reuse any deleted record of the index
  ORDA_OP_READ = 4,
  ORDA_OP_REORG = 5,
  ORDA_OP_ADD = 6,        // add; reuses only a deleted record on the key's path
  ORDA_OP_READ_ID = 7,
  ORDA_OP_DELETE = 8,
  ORDA_OP_UNDELETE = 9,
};

// Status codes. 0 is success everywhere. Every keyed operation (3 to 9)
// returns ORDA_FAIL, having changed nothing, when the store is not open, its
// index is too short to hold a slot, or (LAN_FLAG set) a region lock was
// not granted within its retries.
enum : int16_t {
  ORDA_OK = 0,
  ORDA_FAIL = -1,               // not open, not found, duplicate, refused
  ORDA_CREATE_NOT_REOPENED = 1, // op 0: files created, reopening failed
  ORDA_CREATE_FAILED = 2,       // op 0: already open, or a create failed
  ORDA_OPEN_FAILED = 1,         // op 1: a file could not be opened
  ORDA_ALREADY_OPEN = 3,        // op 1
  ORDA_NOT_OPEN = 4,            // op 2
  ORDA_PROTECTED = 1,           // op 8: record protected by its byte 68
};

// Runs operation op (0..9) on the store; returns the handler's status.
// Any other op returns ORDA_FAIL.
int16_t ORDA(int16_t op, ORDA_FCB* fcb);

// The handlers behind the dispatcher (flag as the dispatcher passes it).
int16_t ORDA_CREATE(ORDA_FCB* fcb, int16_t flag);
int16_t ORDA_OPEN(ORDA_FCB* fcb, int16_t flag);
int16_t ORDA_CLOSE(ORDA_FCB* fcb, int16_t flag);
int16_t ORDA_ADD(ORDA_FCB* fcb, int16_t flag);
int16_t ORDA_READ(ORDA_FCB* fcb, int16_t flag);
int16_t RE_ORG(ORDA_FCB* fcb, int16_t flag);
int16_t ORDA_DELETE(ORDA_FCB* fcb, int16_t flag);
int16_t ORDA_UNDELETE(ORDA_FCB* fcb, int16_t flag);

// Repairs a store that a program left in the middle of an operation (a
// crash, a full disk): the data file decides. A torn partial record is cut
// from its end; a live record whose key is empty or has no end within the
// key field is marked deleted; of two live records with one key, the one
// the index named stays live and the other is marked deleted. Unless the
// index already names exactly the live records (and the deleted ones it
// still holds), from slots a search reaches, with REC_COUNT the number of
// records, it is rebuilt from the data file at its size (larger only when
// the entries do not fit) and swapped in as expansion does. report, when
// given, receives one line (no line end) for each change. The control
// block names the store and its record layout and must not be open; no
// other program may use the store meanwhile. ORDA_OK when the store is
// sound afterwards, else ORDA_FAIL with the failure reason.
using change_report = void (*)(const char* change, void* context);
int16_t recover_store(ORDA_FCB* fcb, change_report report, void* context);

// Building blocks of the operations.
void ORDA_SLASHER(ORDA_FCB* fcb);     // ends a DB_PATH of 2+ chars with '\'
void BUILD_FILENAMES(ORDA_FCB* fcb);  // sets DAT_FILE and IDX_FILE
int16_t OPEN_FILES(ORDA_FCB* fcb);    // 0 both open, 1 otherwise
int16_t FETCH_DAT_REC(ORDA_FCB* fcb); // record named by SLOT_BUF into DAT_REC
int32_t SRCH_DEL(ORDA_FCB* fcb);      // claims a deleted record; offset or 0
void IDX_EXPAND(ORDA_FCB* fcb);       // grows the index to the next PRIME
int16_t BACKUP_IDX(ORDA_FCB* fcb);    // NAME.NDX -> .IDX, old index -> .BAK
                                      // (a second name, or a copy where the
                                      // file system has no hard links); 0,
                                      // or the DOS error of the swap
int16_t ORDA_SEARCH(ORDA_FCB* fcb, uint8_t* dest, uint8_t* slot, int16_t mode,
                    int16_t by_id);   // 1 found, 0 not
int16_t MOV_TEST(ORDA_FCB* fcb, uint8_t* dest);

// Deferred writes, for a store that its host rebuilds whole while it keeps
// the set the new one replaces (a crash then costs nothing that matters):
// from defer_writes on, the writes of an unshared store stay in
// memory (operations see them as if written) and go to the files in large
// blocks, at the latest at flush_writes or close. Not for shared stores
// (kFailLock) or a store that is not open (kFailNotOpen). Until
// flush_writes returns 0, an operation's success does not mean its bytes
// are in the files. flush_writes returns ORDA_FAIL with kFailIo when a
// write failed, now or at any earlier point since writes were deferred; a
// store whose flush failed must be taken as damaged. Close flushes too and
// then returns ORDA_FAIL when that fails (the files are closed all the same).
int16_t defer_writes(ORDA_FCB* fcb);
int16_t flush_writes(ORDA_FCB* fcb);

// Makes every change made to the open store through this program durable:
// held writes written, the data file and the index committed, then the
// directory (a create's names, an index swap's). A host calls it before it
// tells anyone that a change was made; a power cut then cannot take the
// change back, nor leave it needing recovery. ORDA_OK, or ORDA_FAIL with
// kFailIo (or kFailNotOpen). Close commits the two files as well, but not
// the directory.
int16_t commit_store(ORDA_FCB* fcb);

// Failure reasons (ORDA_FCB::fail_reason, fail_dos_error, swap_error). Every
// operation run through ORDA clears them when it starts; one that returns
// ORDA_FAIL (or, for create and open, a failure status) sets the reason,
// and for kFailIo the DOS error code of the file service or transfer that
// failed. A read, delete or undelete that finds no record for its key fails
// with kFailNone: nothing went wrong; so does a request that the control
// block cannot describe (a file name too long, a record layout the buffers
// cannot hold, already open).
enum : int16_t {
  kFailNone = 0,
  kFailDuplicate = 1,  // add: a live record has the key
  kFailFull = 2,       // add: no slot or record number left for the key
  kFailIo = 3,         // a file could not be opened, read or written
  kFailLock = 4,       // a region lock was not granted
  kFailNotOpen = 5,    // the store is not open
  kFailLayout = 6,     // recover: the record layout given does not read the store (nothing changed)
};
// swap_error when an entry found no free slot in the new index.
constexpr uint16_t kSwapNoRoom = 0xFFFF;
// The wait for a region lock of a control block that sets none.
constexpr uint32_t kLockWaitMs = 20000;

// ---------------------------------------------------------------------------
// File access and LAN locking

// Positioned transfers through the store's retry rules. READFILE retries a
// failed read (30 times, 750 ms apart) only while LAN_PATH is not empty;
// WRITEFILE always retries. Both return the bytes moved, or the negative
// result of the failing call.
int16_t READFILE(int16_t handle, void* dest, int16_t count);
int16_t WRITEFILE(int16_t handle, const void* src, int16_t count);
// 0 when the new position is not negative, -1 otherwise.
int16_t SEEKFILE(int16_t handle, int32_t offset, int16_t origin);
// flags with the deny-none sharing mode added on DOS 3 or later.
uint16_t O_MODE(uint16_t flags);

// Region locks: attempts while DOS suggests retrying, after waits of 1 ms
// doubling up to 32 ms, until the waits add up to 20 s. 0 when the lock (or
// unlock) was granted, -1 when not.
int16_t GEN_LOCKER(int16_t handle, uint32_t start, uint32_t length, int16_t op);
int16_t LOCK_G(int16_t handle, uint32_t start, uint32_t length);
int16_t UNLOCK_G(int16_t handle, uint32_t start, uint32_t length);
// LOCK_DAT and LOCK_IDX wait the same way, but give up after the block's
// lock_wait_ms; and a station that has waited 60 ms for the data lock
// announces itself on the turnstile (a lock on byte 0xFFFFFFFF of the data
// file), and stations that find it held give way (for at most a second in
// all) so that the lock passes to the long waiter.
// With LAN_FLAG 0 these do nothing and return 0. LOCK_* marks the region
// held only when it was granted, and then returns 0; else -1. A region
// already marked held is not locked again. UNLOCK_* clears the mark once
// the unlock succeeds; close clears it in any case.
int16_t LOCK_DAT(ORDA_FCB* fcb, int32_t start, int32_t length);
void UNLOCK_DAT(ORDA_FCB* fcb);
int16_t LOCK_IDX(ORDA_FCB* fcb, int32_t start, int32_t length);
void UNLOCK_IDX(ORDA_FCB* fcb);

// Creates or truncates, up to 32 attempts one second apart; prints
// "unable to create" on giving up. Handle or -1.
int16_t CREATEFILE(const char* path);
// Closes; prints "unable to close" on failure. 0 or -1.
int16_t CLOSEFILE(int16_t handle, const char* name);
void PRT_ERROR(const char* verb, const char* name);
// Where PRT_ERROR prints: standard output, where the programs' consoles show
// it, unless a host whose standard output is data (a tool) points it at
// standard error.
extern std::FILE* message_file;
// Durability. commit_file puts what this program wrote to the handle's file
// on the disk (DOS's commit, the host's fdatasync); commit_dir the names
// this program created, renamed or deleted in a directory (a DB_PATH: ""
// is the current directory). Only what changed since the last commit
// costs a host call. 0, or -1 with the DOS error. With the environment
// variable KV_NOSYNC set (to anything but "" or "0") both do nothing and
// return 0: for scratch stores, which a power cut may then damage.
int16_t commit_file(int16_t handle);
int16_t commit_dir(const char* dir);
// commit_file for count handles at once (dos::commit_all).
int16_t commit_files(const int16_t* handles, int count);

// 1 when a file matching path (wildcards allowed; hidden, system and
// read-only files included) exists, else 0.
int16_t FEXIST(const char* path);
// 1 when the directory exists, else 0.
int16_t DEXIST(const char* path);

// ---------------------------------------------------------------------------
// Key hashing and CRCs

// Advance the CRC register by one byte: 16-bit CCITT (poly 0x1021, MSB
// first) in CRC_REG_HI; 32-bit (poly 0xEDB88320, LSB first) in
// CRC_REG_HI:CRC_REG_LO. Neither initialises the register; the caller feeds
// two (four) zero bytes after the message to complete the CRC.
void CCITT_CRC_CALC(uint8_t byte);
void CCITT_CRC32_CALC(uint8_t byte);
// CCITT_CRC32_CALC for each of count bytes, in one call.
void CCITT_CRC32_BYTES(const void* bytes, int16_t count);
// Upper-cases fcb->KEY in place and returns its 16-bit CRC.
uint16_t CRC_CALC(ORDA_FCB* fcb);
// Probe sequence for HASH_CRC over HASH_MAX slots.
void START_HASH();
uint16_t DELTA_CALC();
int16_t NEXT_HASH();  // 0 when back at HASH_FIRST, else 1
// NEXT_HASH calls made so far in the program: what the probe paths of the
// operations cost, for tests and benchmarks to weigh.
uint64_t probe_steps();

// ---------------------------------------------------------------------------
// Program-wide work areas

extern uint8_t DAT_REC[256];  // record last fetched for a key comparison
extern char DAT_FILE[80];     // paths of the store last created or opened
extern char IDX_FILE[80];
extern uint16_t HASH_MAX;     // table size of the store being worked on
extern uint16_t HASH_CRC;
extern uint16_t HASH_FIRST;
extern uint16_t HASH_VALUE;
extern uint16_t DELTA_HASH;
extern int16_t SEARCH;
extern uint16_t CRC_REG_HI;   // CRC register (32-bit: HI bits 31..16)
extern uint16_t CRC_REG_LO;

// Index sizes: seven ascending primes, and the size of a new index. Hosts
// may overwrite both before creating stores.
extern uint16_t PRIME[7];
extern uint16_t BEGIN_PRIME;
extern const uint16_t default_primes[7];  // 503, 2017, ... 65521
// Installs another table of seven ascending primes (BEGIN_PRIME unchanged).
void set_primes(const uint16_t table[7]);
// Back to the library's own table and BEGIN_PRIME 503.
void reset_primes();

// The host's database directory; the store retries failed reads only while
// it is not empty. Empty unless the host sets it.
extern char LAN_PATH[80];

// ---------------------------------------------------------------------------
// Byte and string primitives. Counts are signed 16-bit; a count of zero or
// below does nothing. Copies run forwards from index 0. Upper-casing changes
// only 'a'..'z'; comparisons take bytes as signed 8-bit values.

void FARMEMSET(void* dest, int16_t value, int16_t count);
void FARMEMMOVE(void* dest, const void* src, int16_t count);
int16_t FARSTRLEN(const char* s);
void FARSTRUPR(char* s);
void FARSTRCPY(char* dest, const char* src);
void FARSTRCAT(char* dest, const char* src);
int16_t FARSTRCMP(const char* left, const char* right);
// Up to count bytes from src[pos - 1]; NUL at dest[count] when no NUL met.
void FARCOPY(char* dest, const char* src, int16_t pos, int16_t count);
// At most size - 1 bytes, always terminated within size bytes.
void FARCOPY_P(char* dest, const char* src, int16_t size);
// Decimal value of the first 9 characters.
int32_t FARATOI(const char* s);
// Removes count characters from 1-based pos.
void FARDELETE(char* s, int16_t pos, int16_t count);
// 0 for n <= 0.
int16_t FARSTRNCMP(const char* left, const char* right, int16_t n);
// 0-based offset of pattern in text, or -1.
int16_t FARPOS(const char* pattern, const char* text);
// Centiseconds since midnight.
void REAL_TIME(uint32_t* result);
// Centiseconds since start (a REAL_TIME value), across midnight.
uint32_t ELAPSED(uint32_t start);

}  // namespace orda
