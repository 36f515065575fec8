#include "tallydex/textfile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dos/dos.h"

namespace tallydex {

namespace {
constexpr uint16_t kBlock = 32768;
}

struct TEXT_FILE {
  int handle = -1;
  bool ended = false;  // end of file or Ctrl-Z seen
  uint16_t pos = 0;
  uint16_t fill = 0;
  char block[kBlock];
};

TEXT_FILE* text_open(const char* path) {
  int handle = dos::open(path, dos::kOpenRead | dos::kDenyNone);
  if (handle < 0) return nullptr;
  TEXT_FILE* file = new (std::nothrow) TEXT_FILE;
  if (file == nullptr) {
    dos::close(handle);
    return nullptr;
  }
  file->handle = handle;
  return file;
}

void text_close(TEXT_FILE* file) {
  if (file == nullptr) return;
  dos::close(file->handle);
  delete file;
}

namespace {

// Makes sure unread bytes are in the block; false at the end of the file (a
// failed read ends it too).
bool fill_block(TEXT_FILE* f) {
  if (f->pos < f->fill) return true;
  if (f->ended) return false;
  int32_t got = dos::read(f->handle, f->block, kBlock);
  if (got <= 0) {
    f->ended = true;
    return false;
  }
  f->pos = 0;
  f->fill = static_cast<uint16_t>(got);
  return true;
}

}  // namespace

int STRIP_NL(char* buffer, int size) {
  // The text's end within size - 1 bytes, then the first LF and the first
  // CR before it: a few vector scans rather than a test a byte.
  size_t end = strnlen(buffer, size > 1 ? static_cast<size_t>(size - 1) : 0);
  for (const char cut : {'\n', '\r'}) {
    if (const void* at = memchr(buffer, cut, end)) end = static_cast<size_t>(static_cast<const char*>(at) - buffer);
  }
  buffer[end] = '\0';
  return static_cast<int>(end);
}

int16_t FGETS_P(char* buffer, int size, TEXT_FILE* stream) {
  // Like the runtime's fgets with size - 4: a CR before the LF is kept here
  // and cut by STRIP_NL, which gives the same lines as text-mode reading.
  int max = size - 5;
  int n = 0;
  while (n < max && fill_block(stream)) {
    const char* from = stream->block + stream->pos;
    size_t take = std::min<size_t>(static_cast<size_t>(max - n), stream->fill - stream->pos);
    const void* nl = memchr(from, '\n', take);
    if (nl != nullptr) take = static_cast<size_t>(static_cast<const char*>(nl) - from) + 1;
    memcpy(buffer + n, from, take);
    n += static_cast<int>(take);
    stream->pos = static_cast<uint16_t>(stream->pos + take);
    if (nl != nullptr) break;
  }
  buffer[n] = '\0';
  if (n == 0 || buffer[0] == 0x1A) {
    buffer[0] = '\0';
    stream->ended = true;
    stream->pos = stream->fill;
    return -1;
  }
  return static_cast<int16_t>(STRIP_NL(buffer, size));
}

}  // namespace tallydex
