// Fuzz target: a store whose index and data file come from the input, then
// a sequence of operations chosen by the input. Every operation must end
// and stay within its buffers.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "store/orda.h"

using namespace orda;

namespace {

std::string g_dir;

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/orda_fuzz_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 0;
    g_dir = tmpl;
    clk::use_virtual(0);
  }
  if (size < 4) return 0;
  // Layout: index length (2 bytes), data length (2 bytes), index bytes,
  // data bytes, then one operation per remaining byte pair.
  size_t idx_len = le::get16(data) % 4096;
  size_t dat_len = le::get16(data + 2) % 8192;
  data += 4;
  size -= 4;
  if (idx_len > size) idx_len = size;
  write_file(g_dir + "/F.IDX", data, idx_len);
  data += idx_len;
  size -= idx_len;
  if (dat_len > size) dat_len = size;
  write_file(g_dir + "/F.CTL", data, dat_len);
  data += dat_len;
  size -= dat_len;

  ORDA_FCB* fcb = ALLOCATE_FCB();
  fcb->REC_LEN = 112;
  fcb->KEY_OFFSET = 1;
  std::string path = g_dir;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::snprintf(fcb->DB_PATH, sizeof fcb->DB_PATH, "%s", path.c_str());
  std::strcpy(fcb->DB_NAME, "F");
  if (ORDA(ORDA_OP_OPEN, fcb) == 0) {
    for (size_t i = 0; i + 1 < size; i += 2) {
      std::memset(fcb->REC_BUF, 0, ORDA_REC_BUF_SIZE);
      std::snprintf(reinterpret_cast<char*>(fcb->REC_BUF) + 1, 16, "K%u", unsigned(data[i + 1] % 32));
      std::strcpy(fcb->KEY, reinterpret_cast<char*>(fcb->REC_BUF) + 1);
      fcb->KEY_CRC = uint16_t(data[i + 1] * 257u);
      fcb->KEY_ID = data[i + 1];
      static const int16_t kOps[] = {ORDA_OP_ADD_SCAN, ORDA_OP_READ,    ORDA_OP_REORG,
                                     ORDA_OP_ADD,      ORDA_OP_READ_ID, ORDA_OP_DELETE,
                                     ORDA_OP_UNDELETE};
      ORDA(kOps[data[i] % 7], fcb);
    }
    ORDA(ORDA_OP_CLOSE, fcb);
  }
  RELEASE_FCB(fcb);
  dos::reset_for_tests();
  return 0;
}
