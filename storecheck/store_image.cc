#include "storecheck/store_image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storecheck {

uint16_t StoreView::table_size() const {
  uint32_t slots = static_cast<uint32_t>(idx.size() / 6);
  return slots == 0 ? 0 : static_cast<uint16_t>(slots - 1);
}

uint16_t StoreView::rec_count() const { return idx.size() >= 6 ? le::get16(&idx[2]) : 0; }

uint32_t StoreView::records(const RecordLayout& layout) const {
  size_t whole = ctl.size() / static_cast<size_t>(layout.rec_len);
  return whole == 0 ? 0 : static_cast<uint32_t>(whole - 1);
}

namespace {

// Opens a regular file for reading. Non-blocking, so that a FIFO in a store
// file's place cannot hold the reader; only a regular file is read (a
// device such as /dev/zero would never end). -1, with a message, otherwise.
int open_regular(const std::string& path, struct stat* st, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    *error = "cannot open " + path + ": not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what the open file holds from its position into *out, whose size
// is the size expected; false, with a message, on an error.
bool read_rest(int fd, const std::string& path, std::vector<uint8_t>* out, std::string* error) {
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
      return false;
    }
    if (n == 0) break;
    if (full) out->insert(out->end(), more, more + n);
    have += static_cast<size_t>(n);
  }
  out->resize(have);
  return true;
}

}  // namespace

HostFileBytes::~HostFileBytes() { release(); }

void HostFileBytes::release() {
  if (mapped_ != nullptr) ::munmap(const_cast<uint8_t*>(mapped_), size_);
  mapped_ = nullptr;
  size_ = 0;
  read_.clear();
}

bool HostFileBytes::load(const std::string& path, std::string* error) {
  release();
  struct stat st;
  int fd = open_regular(path, &st, error);
  if (fd < 0) return false;
  const size_t size = static_cast<size_t>(st.st_size);
  // Mapped with its pages entered at once: one system call, where faulting
  // them in one by one costs more than the check that reads them.
  void* p = size == 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p != MAP_FAILED) {
    mapped_ = static_cast<const uint8_t*>(p);
    size_ = size;
    ::close(fd);
    return true;
  }
  // An empty file, or one the system does not map: read, to its end even
  // if it grows meanwhile.
  read_.resize(size);
  const bool ok = read_rest(fd, path, &read_, error);
  ::close(fd);
  return ok;
}

bool read_host_file(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  struct stat st;
  int fd = open_regular(path, &st, error);
  if (fd < 0) return false;
  // One buffer of the file's size, read into in place; a file that grows
  // meanwhile is read to its end all the same.
  out->resize(static_cast<size_t>(st.st_size));
  const bool ok = read_rest(fd, path, out, error);
  ::close(fd);
  return ok;
}

}  // namespace storecheck
