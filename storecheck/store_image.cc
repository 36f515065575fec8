#include "storecheck/store_image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes.h"

namespace storecheck {

uint16_t StoreImage::table_size() const {
  uint32_t slots = static_cast<uint32_t>(idx.size() / 6);
  return slots == 0 ? 0 : static_cast<uint16_t>(slots - 1);
}

uint16_t StoreImage::rec_count() const { return idx.size() >= 6 ? le::get16(&idx[2]) : 0; }

Slot StoreImage::slot(uint32_t j) const {
  const uint8_t* p = &idx[static_cast<size_t>(j) * 6];
  Slot s;
  s.deleted = p[0];
  s.reclaimed = p[1];
  s.crc = le::get16(p + 2);
  s.rec_no = le::get16(p + 4);
  return s;
}

uint32_t StoreImage::records(const RecordLayout& layout) const {
  size_t whole = ctl.size() / static_cast<size_t>(layout.rec_len);
  return whole == 0 ? 0 : static_cast<uint32_t>(whole - 1);
}

const uint8_t* StoreImage::record(const RecordLayout& layout, uint32_t n) const {
  return &ctl[static_cast<size_t>(n) * static_cast<size_t>(layout.rec_len)];
}

bool read_host_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  // Non-blocking, so that a FIFO in a store file's place cannot hold the
  // reader; only a regular file is read (a device such as /dev/zero would
  // never end).
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot open " + path + ": not a regular file";
    ::close(fd);
    return false;
  }
  // One buffer of the file's size, read into in place; a file that grows
  // meanwhile is read to its end all the same.
  out->resize(static_cast<size_t>(st.st_size));
  size_t have = 0;
  uint8_t more[4096];
  for (;;) {
    // Once the buffer is full, whether the file goes on is asked with a
    // small read, so that a file read whole is never copied.
    const bool full = have == out->size();
    ssize_t n = full ? ::read(fd, more, sizeof more) : ::read(fd, out->data() + have, out->size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (full) out->insert(out->end(), more, more + n);
    have += static_cast<size_t>(n);
  }
  out->resize(have);
  ::close(fd);
  return true;
}

}  // namespace storecheck
