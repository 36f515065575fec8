// The DOS services' host on POSIX: plain system calls, errno turned into
// DOS error codes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/dos/host.h"

namespace dos::host {
namespace {

int dos_error(int err, uint16_t not_found) {
  switch (err) {
    case ENOENT: return -not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return -kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY: return -kErrAccessDenied;
    case EEXIST: return -kErrFileExists;
    case EMFILE:
    case ENFILE: return -kErrTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT: return -kErrDiskFull;
    case EBADF: return -kErrInvalidHandle;
    case EXDEV: return -kErrNotSameDevice;
    default: return -kErrGeneralFailure;
  }
}

// The process's identity does not change while it runs; asking once saves
// two system calls a stat.
bool may_write(const struct stat& s) {
  static const uid_t uid = geteuid();
  static const gid_t gid = getegid();
  if (uid == 0) return (s.st_mode & 0222) != 0;
  if (s.st_uid == uid) return (s.st_mode & S_IWUSR) != 0;
  if (s.st_gid == gid) return (s.st_mode & S_IWGRP) != 0;
  return (s.st_mode & S_IWOTH) != 0;
}

void fill(const struct stat& s, Stat* st) {
  st->is_dir = S_ISDIR(s.st_mode);
  st->is_reg = S_ISREG(s.st_mode);
  st->writable = may_write(s);
  st->size = s.st_size;
  st->mtime = s.st_mtim.tv_sec;
  st->mtime_ns = int64_t{s.st_mtim.tv_sec} * 1000000000 + s.st_mtim.tv_nsec;
  st->ctime_ns = int64_t{s.st_ctim.tv_sec} * 1000000000 + s.st_ctim.tv_nsec;
  st->dev = s.st_dev;
  st->ino = s.st_ino;
}

short lock_type(LockKind kind) {
  switch (kind) {
    case LockKind::Shared: return F_RDLCK;
    case LockKind::Exclusive: return F_WRLCK;
    default: return F_UNLCK;
  }
}

class PosixHost final : public Host {
 public:
  int open(const std::string& path, int access) override {
    static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = ::open(path.c_str(), kFlags[access] | O_CLOEXEC);
    return fd < 0 ? dos_error(errno, kErrFileNotFound) : fd;
  }

  int create(const std::string& path, bool exclusive, bool read_only) override {
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), flags, read_only ? 0444 : 0666);
    return fd < 0 ? dos_error(errno, kErrPathNotFound) : fd;
  }

  int64_t read(int fd, const std::string&, void* buf, size_t n, int64_t off) override {
    for (;;) {
      ssize_t r = ::pread(fd, buf, n, off);
      if (r >= 0) return r;
      if (errno != EINTR) return errno == EIO ? -kErrReadFault : dos_error(errno, kErrReadFault);
    }
  }

  int64_t write(int fd, const std::string&, const void* buf, size_t n, int64_t off) override {
    for (;;) {
      ssize_t r = ::pwrite(fd, buf, n, off);
      if (r >= 0) return r;
      if (errno == ENOSPC || errno == EDQUOT) return 0;  // a full disk writes nothing
      if (errno != EINTR) return errno == EIO ? -kErrWriteFault : dos_error(errno, kErrWriteFault);
    }
  }

  int close(int fd, const std::string&) override {
    // The descriptor is gone whatever close reports (EINTR included).
    return ::close(fd) == 0 || errno == EINTR ? 0 : dos_error(errno, kErrInvalidHandle);
  }

  int seek(int, const std::string&) override { return 0; }

  int same_file(int, const std::string&, const std::string&) override { return 0; }

  int lock(int fd, const std::string&, int64_t start, int64_t len, LockKind kind) override {
    struct flock fl = {};
    fl.l_type = lock_type(kind);
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    for (;;) {
      if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return -kErrLockViolation;
      return dos_error(errno, kErrInvalidFunction);
    }
  }

  int unlink(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : dos_error(errno, kErrFileNotFound);
  }

  int rename(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err == EEXIST) return -kErrAccessDenied;
    if (err != EINVAL && err != ENOSYS) return dos_error(err, kErrFileNotFound);
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat s;
    if (::lstat(to.c_str(), &s) == 0) return -kErrAccessDenied;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : dos_error(errno, kErrFileNotFound);
  }

  int link(const std::string& existing, const std::string& new_path) override {
    return ::link(existing.c_str(), new_path.c_str()) == 0 ? 0 : dos_error(errno, kErrFileNotFound);
  }

  int replace(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : dos_error(errno, kErrFileNotFound);
  }

  int list_dir(const std::string& path, std::vector<std::string>* names) override {
    return scan_dir(path, names);
  }

  int scan_dir(const std::string& path, std::vector<std::string>* names) override {
    DIR* d = ::opendir(path.c_str());
    if (!d) return dos_error(errno, kErrPathNotFound);
    names->clear();
    while (struct dirent* e = ::readdir(d)) {
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      names->emplace_back(n);
    }
    ::closedir(d);
    return 0;
  }

  int stat(const std::string& path, Stat* st) override {
    struct stat s;
    if (::stat(path.c_str(), &s) != 0) return dos_error(errno, kErrFileNotFound);
    fill(s, st);
    return 0;
  }

  int fstat(int fd, Stat* st) override {
    struct stat s;
    if (::fstat(fd, &s) != 0) return dos_error(errno, kErrInvalidHandle);
    fill(s, st);
    return 0;
  }

  int test_lock(int fd, int64_t start, int64_t len, LockKind kind) override {
    struct flock fl = {};
    fl.l_type = lock_type(kind);
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return dos_error(errno, kErrInvalidFunction);
    return fl.l_type == F_UNLCK ? 0 : 1;
  }

  int truncate(int fd, int64_t len) override {
    return ::ftruncate(fd, len) == 0 ? 0 : dos_error(errno, kErrWriteFault);
  }
};

Host* g_current = nullptr;

}  // namespace

Host& posix() {
  static PosixHost host;
  return host;
}

Host& current() { return g_current ? *g_current : posix(); }

void install(Host* host) { g_current = host; }

}  // namespace dos::host
