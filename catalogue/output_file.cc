/*
 * Buffers streamed bytes in front of a temporary file and moves that file to the target's name
 * once they are on disk. open() has to succeed before anything is accepted; writes then gather in
 * buffer_, drain() empties it, and commit() ends the sequence. An error on the way stays in
 * failed_, turns later writes away and comes out as commit()'s message.
 */
#include "catalogue/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace catalogue {

namespace {

constexpr size_t kBufferSize = 256 * 1024;

// umask() reports the old mask only while setting a new one, so the second call puts it back. A
// mask of 022 gives 0644.
mode_t creation_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// errno of the failure, 0 when every byte was written.
int write_all(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, and a stale 0 would read as success, so it counts as a
    // full disk.
    if (n <= 0) return n == 0 ? ENOSPC : errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)), buffer_(kBufferSize) {}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::open(std::string* error) {
  // A hidden name in the same directory: the rename stays on one file
  // system, and a web server listing the directory does not offer it.
  const size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  const std::string temp = dir + "." + base + ".XXXXXX";
  temp_.assign(temp.begin(), temp.end());
  temp_.push_back('\0');
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    *error = "cannot create a file beside " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // mkostemp() creates the file with mode 0600. A refused change is kept in failed_, so open()
  // still succeeds and commit() fails.
  if (::fchmod(fd_, creation_mode()) != 0) failed_ = errno;
  return true;
}

bool ReplacementFile::drain() {
  if (failed_ == 0 && used_ > 0) failed_ = write_all(fd_, buffer_.data(), used_);
  used_ = 0;
  return failed_ == 0;
}

// No put area is ever set, so single characters arrive here one by one and join the buffer through
// xsputn().
ReplacementFile::int_type ReplacementFile::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize ReplacementFile::xsputn(const char* bytes, std::streamsize n) {
  if (fd_ < 0 || failed_ != 0) return 0;
  size_t size = static_cast<size_t>(n);
  // Draining first keeps the bytes in order: with 200,000 buffered, a piece of 100,000 is copied
  // after the drain, one of 300,000 written directly.
  if (used_ + size > buffer_.size()) {
    if (!drain()) return 0;
    // A piece as large as the buffer goes straight to the file.
    if (size >= buffer_.size()) {
      failed_ = write_all(fd_, bytes, size);
      return failed_ == 0 ? n : 0;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes, size);
  used_ += size;
  return n;
}

bool ReplacementFile::commit(std::string* error) {
  if (fd_ < 0) {
    *error = "cannot write " + path_ + ": " + std::strerror(EBADF);
    return false;
  }
  // Syncing before the rename keeps a crash from leaving the target's name on incomplete data.
  bool ok = drain() && ::fsync(fd_) == 0;
  int saved = ok ? 0 : (failed_ != 0 ? failed_ : errno);
  if (::close(fd_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  fd_ = -1;
  if (ok && ::rename(temp_.data(), path_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (ok) {
    // With the name cleared, the destructor has nothing to unlink.
    temp_.clear();
    return true;
  }
  discard();
  *error = "cannot write " + path_ + ": " + std::strerror(saved);
  return false;
}

void ReplacementFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.data());
  temp_.clear();
}

bool replace_file(const std::string& path, const std::string& content, std::string* error) {
  ReplacementFile file(path);
  if (!file.open(error)) return false;
  // The returned count can be ignored, since commit() reports a failed write.
  file.sputn(content.data(), static_cast<std::streamsize>(content.size()));
  return file.commit(error);
}

}  // namespace catalogue
