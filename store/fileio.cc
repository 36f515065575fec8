// File access for the store and its hosts: positioned transfers with retries,
// creation and closing with a console message, sharing mode, existence tests.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "store/internal.h"

namespace orda {

namespace {

constexpr int kMaxRetries = 30;
constexpr uint32_t kRetryPauseMs = 750;

// Saves and restores the program's disk transfer area around one search.
int16_t find_any(const char* pattern, uint8_t attr) {
  dos::FindRecord record;
  dos::FindRecord* saved = dos::get_dta();
  dos::set_dta(&record);
  int rc = dos::find_first(pattern, attr);
  dos::set_dta(saved);
  return rc == 0 ? 1 : 0;
}

enum class Direction { Read, Write };

// Moves count bytes between buf and the file: the store's retry rules for
// both directions. The bytes moved, or the negative result of the failing
// call.
int16_t transfer(int16_t handle, uint8_t* buf, int16_t count, Direction dir) {
  int16_t done = 0;
  int failures = 0;
  while (done < count) {
    // One call moves the whole rest: the buffer is the caller's, and
    // every system call costs.
    auto chunk = uint16_t(count - done);
    int32_t moved = dir == Direction::Read ? dos::read(handle, buf + done, chunk)
                                           : dos::write(handle, buf + done, chunk);
    if (moved > 0) {
      done = int16_t(done + moved);
      continue;
    }
    if (moved == 0) {
      // End of file, or a full disk.
      orda::note_io_error(dir == Direction::Read ? dos::kErrReadFault : dos::kErrDiskFull);
      return done;
    }
    ++failures;
    // Only a store on a LAN sees reads refused for a while (a region locked
    // by another station); elsewhere a failed read will not get better.
    bool may_retry = dir == Direction::Write || LAN_PATH[0] != '\0';
    if (failures > kMaxRetries || !may_retry) {
      orda::note_io_error(dos::last_error());
      return int16_t(moved);
    }
    clk::delay_ms(kRetryPauseMs);
  }
  return done;
}

}  // namespace

int16_t READFILE(int16_t handle, void* dest, int16_t count) {
  return transfer(handle, static_cast<uint8_t*>(dest), count, Direction::Read);
}

int16_t WRITEFILE(int16_t handle, const void* src, int16_t count) {
  // transfer only reads from the buffer when it writes.
  return transfer(handle, static_cast<uint8_t*>(const_cast<void*>(src)), count, Direction::Write);
}

int16_t SEEKFILE(int16_t handle, int32_t offset, int16_t origin) {
  return dos::seek(handle, offset, origin) >= 0 ? 0 : -1;
}

uint16_t O_MODE(uint16_t flags) {
  return dos::version_major() > 2 ? uint16_t(flags | dos::kDenyNone) : flags;
}

int16_t CREATEFILE(const char* path) {
  int failures = -1;
  for (;;) {
    int handle = dos::create(path, 0);
    if (handle > 0) return int16_t(handle);
    ++failures;
    uint16_t err = dos::last_error();
    // A missing directory or no free handle will not change by waiting;
    // anything else (another station holding the file) may.
    if (failures > kMaxRetries || err == dos::kErrFileNotFound || err == dos::kErrPathNotFound ||
        err == dos::kErrTooManyOpenFiles) {
      PRT_ERROR("create", path);
      return -1;
    }
    clk::sleep_s(1);
  }
}

int16_t CLOSEFILE(int16_t handle, const char* name) {
  int rc = dos::close(handle);
  if (rc != 0) {
    PRT_ERROR("close", name);
    return -1;
  }
  return 0;
}

void PRT_ERROR(const char* verb, const char* name) {
  char shortened[79];
  std::snprintf(shortened, sizeof shortened, "%s", name);
  std::FILE* to = message_file != nullptr ? message_file : stdout;
  std::fprintf(to, "\r\n\nERROR: unable to %s: %s\r\n\n", verb, shortened);
  std::fflush(to);
  clk::sleep_s(1);
}

int16_t FEXIST(const char* path) {
  return find_any(path, dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem);
}

int16_t DEXIST(const char* path) {
  char pattern[84];
  size_t len = strnlen(path, 79);
  std::memcpy(pattern, path, len);
  if (len > 0 && pattern[len - 1] == '\\') --len;
  std::memcpy(pattern + len, "\\*.*", 5);
  return find_any(pattern, dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem |
                               dos::kAttrDirectory);
}

bool read_at(int16_t handle, int32_t pos, void* buf, int32_t count) {
  auto* out = static_cast<uint8_t*>(buf);
  if (SEEKFILE(handle, pos, dos::kSeekSet) != 0) {
    note_io_error(dos::last_error());
    return false;
  }
  while (count > 0) {
    int16_t chunk = count > kBlockBytes ? kBlockBytes : int16_t(count);
    if (READFILE(handle, out, chunk) != chunk) return false;
    out += chunk;
    count -= chunk;
  }
  return true;
}

bool write_at(int16_t handle, int32_t pos, const void* buf, int32_t count) {
  const auto* in = static_cast<const uint8_t*>(buf);
  if (SEEKFILE(handle, pos, dos::kSeekSet) != 0) {
    note_io_error(dos::last_error());
    return false;
  }
  while (count > 0) {
    int16_t chunk = count > kBlockBytes ? kBlockBytes : int16_t(count);
    if (WRITEFILE(handle, in, chunk) != chunk) return false;
    in += chunk;
    count -= chunk;
  }
  return true;
}

}  // namespace orda
