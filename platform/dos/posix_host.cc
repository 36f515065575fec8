// The DOS services' host on POSIX: plain system calls, errno turned into
// DOS error codes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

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

int lock_region(int fd, int cmd, struct flock* fl, int64_t start, int64_t len, LockKind kind) {
  *fl = {};
  fl->l_type = lock_type(kind);
  fl->l_whence = SEEK_SET;
  fl->l_start = start;
  fl->l_len = len;
  for (;;) {
    if (::fcntl(fd, cmd, fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

class PosixFile final : public File {
 public:
  PosixFile(std::string name, int fd, const struct stat& s)
      : File(std::move(name)), fd_(fd), dev_(s.st_dev), ino_(s.st_ino) {}
  ~PosixFile() override {
    unmap();
    if (fd_ >= 0) ::close(fd_);
  }

  int64_t position() const override { return pos_; }

  // Transfers say where they start, so a seek costs no system call.
  int seek(int64_t pos) override {
    pos_ = pos;
    return 0;
  }

  int64_t read(void* buf, size_t n) override {
    if (map_ != nullptr && (mapped(n) || follow_growth(n))) {
      std::memcpy(buf, map_ + pos_, n);
      pos_ += int64_t(n);
      return int64_t(n);
    }
    for (;;) {
      ssize_t r = ::pread(fd_, buf, n, pos_);
      if (r >= 0) {
        pos_ += r;
        return r;
      }
      if (errno != EINTR) return errno == EIO ? -kErrReadFault : dos_error(errno, kErrReadFault);
    }
  }

  int64_t write(const void* buf, size_t n) override {
    // Inside a writable mapping the page cache is written directly: the
    // same pages a pwrite would change, kept when the process dies.
    if (map_writable_ && mapped(n)) {
      std::memcpy(map_ + pos_, buf, n);
      pos_ += int64_t(n);
      return int64_t(n);
    }
    for (;;) {
      ssize_t r = ::pwrite(fd_, buf, n, pos_);
      if (r >= 0) {
        pos_ += r;
        return r;
      }
      if (errno == ENOSPC || errno == EDQUOT) return 0;  // a full disk writes nothing
      if (errno != EINTR) return errno == EIO ? -kErrWriteFault : dos_error(errno, kErrWriteFault);
    }
  }

  int truncate(int64_t len) override {
    // Mapped pages past the new end would fault when touched.
    if (map_ != nullptr && (len < 0 || uint64_t(len) < map_len_)) unmap();
    return ::ftruncate(fd_, len) == 0 ? 0 : dos_error(errno, kErrWriteFault);
  }

  int stat(Stat* st) override {
    struct stat s;
    if (::fstat(fd_, &s) != 0) return dos_error(errno, kErrInvalidHandle);
    fill(s, st);
    return 0;
  }

  int lock(int64_t start, int64_t len, LockKind kind) override {
    struct flock fl;
    int err = lock_region(fd_, F_OFD_SETLK, &fl, start, len, kind);
    if (err == 0) return 0;
    if (err == EAGAIN || err == EACCES) return -kErrLockViolation;
    return dos_error(err, kErrInvalidFunction);
  }

  int test_lock(int64_t start, int64_t len, LockKind kind) override {
    struct flock fl;
    if (int err = lock_region(fd_, F_OFD_GETLK, &fl, start, len, kind))
      return dos_error(err, kErrInvalidFunction);
    return fl.l_type == F_UNLCK ? 0 : 1;
  }

  // An open file keeps the identity it had when it was opened: its inode
  // cannot be reused while it is open.
  int same_file(const Stat& named) override { return named.dev == dev_ && named.ino == ino_ ? 1 : 0; }

  const uint8_t* map(bool writable, int64_t* length) override {
    *length = 0;
    struct stat s;
    if (fd_ < 0 || ::fstat(fd_, &s) != 0 || !S_ISREG(s.st_mode) || s.st_size <= 0 ||
        s.st_size > INT32_MAX) {
      unmap();
      return nullptr;
    }
    const auto size = size_t(s.st_size);
    if (map_ == nullptr || map_writable_ != writable || map_len_ != size) {
      unmap();
      if (!may_map() || (writable && !may_map_writable(s))) return nullptr;
      void* p = ::mmap(nullptr, size, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd_, 0);
      if (p == MAP_FAILED) return nullptr;
      map_ = static_cast<uint8_t*>(p);
      map_len_ = size;
      map_writable_ = writable;
    }
    *length = int64_t(map_len_);
    return map_;
  }

  void unmap() override {
    if (map_ != nullptr) ::munmap(map_, map_len_);
    map_ = nullptr;
    map_len_ = 0;
    map_writable_ = false;
  }

  int sync() override {
    // Stores into a writable mapping are in the page cache, which
    // fdatasync writes out like any other dirty page of the file.
    for (;;) {
      if (::fdatasync(fd_) == 0) return 0;
      if (errno == EINVAL) return 1;
      if (errno != EINTR) return errno == EIO ? -kErrWriteFault : dos_error(errno, kErrWriteFault);
    }
  }

  int close() override {
    unmap();
    int fd = fd_;
    fd_ = -1;
    // The descriptor is gone whatever close reports (EINTR included).
    return ::close(fd) == 0 || errno == EINTR ? 0 : dos_error(errno, kErrInvalidHandle);
  }

 private:
  // The n bytes at the position lie inside the mapping.
  bool mapped(size_t n) const {
    return pos_ >= 0 && uint64_t(pos_) <= map_len_ && n <= map_len_ - size_t(pos_);
  }

  // A mapping for reading grows to the file's new length when a read
  // reaches past it; never past the end of the file.
  bool follow_growth(size_t n) {
    if (map_writable_) return false;
    struct stat s;
    if (::fstat(fd_, &s) != 0 || s.st_size <= int64_t(map_len_) || s.st_size > INT32_MAX) return false;
    void* p = ::mremap(map_, map_len_, size_t(s.st_size), MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    map_ = static_cast<uint8_t*>(p);
    map_len_ = size_t(s.st_size);
    return mapped(n);
  }

  // The file system's type, asked once: an open file stays where it is.
  bool fs_type(int64_t* type) {
    if (!fs_known_) {
      struct statfs fs;
      if (::fstatfs(fd_, &fs) != 0) return false;
      fs_type_ = int64_t(fs.f_type);
      fs_known_ = true;
    }
    *type = fs_type_;
    return true;
  }

  // A file that other machines may share is never mapped.
  bool may_map() {
    int64_t type = 0;
    return fs_type(&type) && mapping_safe(type);
  }

  // Storing into a page costs no new space only where the page is on
  // disk already: not on a copy-on-write file system, nor in a hole of a
  // sparse file (the blocks held, reserved ones included, cover the
  // length).
  bool may_map_writable(const struct stat& s) {
    if (int64_t{s.st_blocks} * 512 < int64_t{s.st_size}) return false;
    int flags = ::fcntl(fd_, F_GETFL);
    int64_t type = 0;
    return flags >= 0 && (flags & O_ACCMODE) == O_RDWR && fs_type(&type) && writable_mapping_safe(type);
  }

  int fd_;
  int64_t pos_ = 0;
  dev_t dev_;
  ino_t ino_;
  uint8_t* map_ = nullptr;
  size_t map_len_ = 0;
  bool map_writable_ = false;
  bool fs_known_ = false;
  int64_t fs_type_ = 0;
};

// Files are opened without waiting (O_NONBLOCK, which regular files
// ignore), so a FIFO without a writer cannot hold the program; only regular
// files and directories are taken, and a FIFO, socket or device is not
// found, so that no retry waits on it either.
int adopt(const std::string& path, int fd, uint16_t not_found, std::unique_ptr<File>* file) {
  if (fd < 0) {
    // A FIFO without a reader, a socket, a device that is not there.
    if (errno == ENXIO || errno == ENODEV) return -kErrFileNotFound;
    return dos_error(errno, not_found);
  }
  struct stat s;
  if (::fstat(fd, &s) != 0) {
    int err = errno;
    ::close(fd);
    return dos_error(err, kErrInvalidHandle);
  }
  if (!S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode)) {
    ::close(fd);
    return -kErrFileNotFound;
  }
  *file = std::make_unique<PosixFile>(path, fd, s);
  return 0;
}

// An open directory stream: entries are stat'ed relative to its descriptor.
class PosixDir final : public Dir {
 public:
  explicit PosixDir(DIR* d) : d_(d) {}
  ~PosixDir() override { ::closedir(d_); }

  int stat(const char* name, Stat* st) override {
    struct stat s;
    if (::fstatat(::dirfd(d_), name, &s, 0) != 0) return dos_error(errno, kErrFileNotFound);
    fill(s, st);
    return 0;
  }

 private:
  DIR* d_;
};

class PosixHost final : public Host {
 public:
  int open(const std::string& path, int access, std::unique_ptr<File>* file) override {
    static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = ::open(path.c_str(), kFlags[access] | O_CLOEXEC | O_NONBLOCK);
    return adopt(path, fd, kErrFileNotFound, file);
  }

  int create(const std::string& path, bool exclusive, bool read_only,
             std::unique_ptr<File>* file) override {
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | (exclusive ? O_EXCL : O_TRUNC);
    return adopt(path, ::open(path.c_str(), flags, read_only ? 0444 : 0666), kErrPathNotFound, file);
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
    DIR* d = ::opendir(path.c_str());
    if (!d) return dos_error(errno, kErrPathNotFound);
    read_names(d, names);
    ::closedir(d);
    return 0;
  }

  int open_dir(const std::string& path, std::vector<std::string>* names, Stat* st,
               std::unique_ptr<Dir>* dir) override {
    DIR* d = ::opendir(path.c_str());
    if (!d) return dos_error(errno, kErrPathNotFound);
    struct stat s;
    if (::fstat(::dirfd(d), &s) != 0) {
      int err = errno;
      ::closedir(d);
      return dos_error(err, kErrPathNotFound);
    }
    fill(s, st);
    read_names(d, names);
    *dir = std::make_unique<PosixDir>(d);
    return 0;
  }

  int stat(const std::string& path, Stat* st) override {
    struct stat s;
    if (::stat(path.c_str(), &s) != 0) return dos_error(errno, kErrFileNotFound);
    fill(s, st);
    return 0;
  }

  int sync_dir(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return dos_error(errno, kErrPathNotFound);
    int r = 0;
    while (::fsync(fd) != 0) {
      if (errno == EINTR) continue;
      r = errno == EINVAL ? 1 : errno == EIO ? -kErrWriteFault : dos_error(errno, kErrWriteFault);
      break;
    }
    ::close(fd);
    return r;
  }

  bool thread_safe() const override { return true; }

 private:
  static void read_names(DIR* d, std::vector<std::string>* names) {
    names->clear();
    while (struct dirent* e = ::readdir(d)) {
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      names->emplace_back(n);
    }
  }
};

Host* g_current = nullptr;

}  // namespace

bool mapping_safe(int64_t fs_type) {
  switch (uint32_t(fs_type)) {
    case 0xFF534D42:  // cifs
    case 0xFE534D42:  // smb2
    case 0x0000517B:  // smbfs
    case 0x00006969:  // nfs
    case 0x65735546:  // fuse
      return false;
    default:
      return true;
  }
}

bool writable_mapping_safe(int64_t fs_type) {
  switch (uint32_t(fs_type)) {
    case 0x9123683E:  // btrfs
    case 0x2FC12FC1:  // ZFS
    case 0xCA451A4E:  // bcachefs
      return false;
    default:
      return mapping_safe(fs_type);
  }
}

Host& posix() {
  static PosixHost host;
  return host;
}

Host& current() { return g_current ? *g_current : posix(); }

void install(Host* host) { g_current = host; }

}  // namespace dos::host
