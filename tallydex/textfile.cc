#include "tallydex/textfile.h"

#include <new>

#include "platform/dos.h"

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

TEXT_FILE* TEXT_OPEN(const char* path) {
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

void TEXT_CLOSE(TEXT_FILE* file) {
  if (file == nullptr) return;
  dos::close(file->handle);
  delete file;
}

namespace {

// Next byte of the file, or -1 at its end (a failed read ends it too).
int next_byte(TEXT_FILE* f) {
  if (f->pos == f->fill) {
    if (f->ended) return -1;
    int32_t got = dos::read(f->handle, f->block, kBlock);
    if (got <= 0) {
      f->ended = true;
      return -1;
    }
    f->pos = 0;
    f->fill = static_cast<uint16_t>(got);
  }
  return static_cast<unsigned char>(f->block[f->pos++]);
}

}  // namespace

int STRIP_NL(char* buffer, int size) {
  int i = 0;
  while (i < size - 1 && buffer[i] != '\n' && buffer[i] != '\r' && buffer[i] != '\0') ++i;
  buffer[i] = '\0';
  return i;
}

int16_t FGETS_P(char* buffer, int size, TEXT_FILE* stream) {
  // Like the runtime's fgets with size - 4: a CR before the LF is kept here
  // and cut by STRIP_NL, which gives the same lines as text-mode reading.
  int max = size - 5;
  int n = 0;
  while (n < max) {
    int c = next_byte(stream);
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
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
