// Control blocks and the dispatcher.
#include "store/orda.h"

#include <cstdlib>

#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

ORDA_FCB* ALLOCATE_FCB() {
  // Zeroed memory matters for the failure path: a buffer that was not obtained stays null, and
  // RELEASE_FCB can free a half-built block.
  auto* fcb = static_cast<ORDA_FCB*>(std::calloc(1, sizeof(ORDA_FCB)));
  if (fcb == nullptr) return nullptr;
  fcb->REC_BUF = static_cast<uint8_t*>(std::malloc(ORDA_REC_BUF_SIZE));
  fcb->NUM_BUF = static_cast<uint8_t*>(std::malloc(ORDA_NUM_BUF_SIZE));
  fcb->SLOT_BUF = static_cast<uint8_t*>(std::malloc(ORDA_SLOT_SIZE));
  if (fcb->REC_BUF == nullptr || fcb->NUM_BUF == nullptr || fcb->SLOT_BUF == nullptr) {
    RELEASE_FCB(fcb);
    return nullptr;
  }
  return fcb;
}

void RELEASE_FCB(ORDA_FCB* fcb) {
  if (fcb == nullptr) return;
  orda::free_memo(fcb);
  std::free(fcb->SLOT_BUF);
  std::free(fcb->NUM_BUF);
  std::free(fcb->REC_BUF);
  // The block goes last because the buffer pointers are read from it.
  std::free(fcb);
}

namespace {

// Shared by all control blocks, so it must be cleared before each operation.
uint16_t g_io_error;  // why the last short transfer of this operation stopped

}  // namespace

void clear_failure(ORDA_FCB* fcb) {
  fcb->fail_reason = kFailNone;
  fcb->fail_dos_error = 0;
  fcb->swap_error = 0;
  g_io_error = 0;
}

void note_io_error(uint16_t dos_error) { g_io_error = dos_error; }

uint16_t noted_io_error() { return g_io_error; }

int16_t fail(ORDA_FCB* fcb, int16_t reason, uint16_t dos_error) {
  fcb->fail_reason = reason;
  // An I/O failure never carries error 0; any other reason drops the DOS error passed in.
  if (reason == kFailIo && dos_error == 0) dos_error = dos::kErrGeneralFailure;
  fcb->fail_dos_error = reason == kFailIo ? dos_error : 0;
  return ORDA_FAIL;
}

// A noted transfer error wins over the fallback: a full disk during a delete is reported as
// kErrDiskFull, not as the kErrWriteFault that ORDA_DELETE passes.
int16_t fail_io(ORDA_FCB* fcb, uint16_t fallback) {
  return fail(fcb, kFailIo, g_io_error != 0 ? g_io_error : fallback);
}

namespace {

using Handler = int16_t (*)(ORDA_FCB*, int16_t);

struct Entry {
  Handler handler;
  int8_t flag;
};

// Indexed by operation number, so the order is fixed. Entries 6 and 7 reuse the add and read
// handlers with flag 1.
const Entry kOperations[10] = {
    {ORDA_CREATE, 0}, {ORDA_OPEN, 0}, {ORDA_CLOSE, 0},  {ORDA_ADD, 0},    {ORDA_READ, 0},
    {RE_ORG, 0},      {ORDA_ADD, 1},  {ORDA_READ, 1},   {ORDA_DELETE, 0}, {ORDA_UNDELETE, 0},
};

}  // namespace

int16_t ORDA(int16_t op, ORDA_FCB* fcb) {
  // A call refused here leaves the block's earlier failure reason in place.
  if (op < 0 || op > 9 || fcb == nullptr) return ORDA_FAIL;
  orda::clear_failure(fcb);
  const Entry& e = kOperations[op];
  return e.handler(fcb, int16_t(e.flag));
}

}  // namespace orda
