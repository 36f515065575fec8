// The host below the DOS services: files, directories and region locks.
// The DOS layer talks only to this interface, so tests can put a double in
// front of the real POSIX host that fails chosen calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dos::host {

struct Stat {
  bool is_dir = false;
  bool is_reg = false;
  bool writable = false;  // the process may write to it (by its mode bits)
  int64_t size = 0;
  int64_t mtime = 0;      // seconds since the epoch
  // Nanosecond modification and change times: a directory whose names
  // changed has a different pair.
  int64_t mtime_ns = 0, ctime_ns = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

// An open directory, for finding the state of its entries by their names
// alone: no walk of the whole path per entry.
class Dir {
 public:
  Dir() = default;
  virtual ~Dir() = default;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  // The state of the entry `name` ("." and ".." included), as Host::stat.
  virtual int stat(const char* name, Stat* st) = 0;
};

// Lock kinds for File::lock and File::test_lock.
enum class LockKind { Shared, Exclusive, Unlock };

// Every call returns a value >= 0 on success or the negated DOS error code.

// An open file. It knows the host path it was opened by and keeps its own
// position, which reads and writes start at and move past.
class File {
 public:
  explicit File(std::string name) : name_(std::move(name)) {}
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::string& name() const { return name_; }

  virtual int64_t position() const = 0;
  virtual int seek(int64_t pos) = 0;
  // Bytes read, 0 at the end of the file.
  virtual int64_t read(void* buf, size_t n) = 0;
  // Bytes written; 0 when the disk is full.
  virtual int64_t write(const void* buf, size_t n) = 0;
  virtual int truncate(int64_t len) = 0;
  virtual int stat(Stat* st) = 0;
  virtual int lock(int64_t start, int64_t len, LockKind kind) = 0;
  // 1 when another open file description holds a lock that conflicts with
  // `kind` over the region, else 0.
  virtual int test_lock(int64_t start, int64_t len, LockKind kind) = 0;
  // 1 when `named`, the state of a file found by its name, is this file
  // (the same device and inode), else 0.
  virtual int same_file(const Stat& named) = 0;
  // Shares the file into memory over its present length (MAP_SHARED) for a
  // program that is its only user: reads inside the mapped bytes then cost
  // no system call, and with writable so do writes inside them, which still
  // come through write(). A mapping for reading only follows the file when
  // a read finds it grown. Returns the bytes, *length of them, valid until
  // the file is mapped again, shortened through truncate() or closed;
  // nullptr (and *length 0) where no mapping is offered: an empty file, one
  // of 2 GiB or more, a file on a network or FUSE file system, a writable
  // mapping of a file not open for reading and writing, with holes, or on a
  // file system where overwriting can need new space, a failed mmap. No other program may shorten a mapped file: a read of a
  // page past the end would kill the process.
  virtual const uint8_t* map(bool writable, int64_t* length) = 0;
  // Gives a mapping up; reads and writes are system calls again.
  virtual void unmap() = 0;
  // Puts what was written to the file on the disk (fdatasync): after 0 it
  // outlives a power cut. 1 where the file system offers no such call
  // (EINVAL), which is no failure: nothing more can be done there.
  virtual int sync() = 0;
  // Lets the file go; it is gone whatever the answer.
  virtual int close() = 0;

 private:
  std::string name_;
};

class Host {
 public:
  virtual ~Host() = default;

  // Opens an existing file: access 0 read, 1 write, 2 read/write.
  virtual int open(const std::string& path, int access, std::unique_ptr<File>* file) = 0;
  // Creates (or truncates) a file open for read/write; with exclusive, fails
  // when it exists.
  virtual int create(const std::string& path, bool exclusive, bool read_only,
                     std::unique_ptr<File>* file) = 0;
  virtual int unlink(const std::string& path) = 0;
  // Fails (access denied) when `to` exists.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // A second name for an existing file; fails (file exists) when it is taken.
  virtual int link(const std::string& existing, const std::string& new_path) = 0;
  // Renames `from` over `to` in one step, whether or not `to` exists.
  virtual int replace(const std::string& from, const std::string& to) = 0;
  // The names in a directory, without "." and "..".
  virtual int list_dir(const std::string& path, std::vector<std::string>* names) = 0;
  virtual int stat(const std::string& path, Stat* st) = 0;
  // Opens a directory and lists it as list_dir does; *st is the
  // directory's own state, taken before its names were read.
  virtual int open_dir(const std::string& path, std::vector<std::string>* names, Stat* st,
                       std::unique_ptr<Dir>* dir) = 0;
  // Puts the directory's names on the disk (fsync of the directory): the
  // files created, renamed and deleted in it. 0, or 1 where the file system
  // refuses a directory's fsync (EINVAL on some network and FUSE file
  // systems), which counts as not offered, not as a failure.
  virtual int sync_dir(const std::string& path) = 0;
  // True when open_dir, Dir::stat and stat, and File::sync on distinct
  // files, may be called from several threads at once. A double that counts or fails calls says false, so
  // that the calls it sees keep one order.
  virtual bool thread_safe() const { return false; }
};

// A host in front of another that passes every call on: a double derives
// from it and takes over only the calls it changes.
class HostFilter : public Host {
 public:
  explicit HostFilter(Host& inner) : inner_(inner) {}
  int open(const std::string& path, int access, std::unique_ptr<File>* file) override {
    return inner_.open(path, access, file);
  }
  int create(const std::string& path, bool exclusive, bool read_only,
             std::unique_ptr<File>* file) override {
    return inner_.create(path, exclusive, read_only, file);
  }
  int unlink(const std::string& path) override { return inner_.unlink(path); }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int link(const std::string& existing, const std::string& new_path) override {
    return inner_.link(existing, new_path);
  }
  int replace(const std::string& from, const std::string& to) override {
    return inner_.replace(from, to);
  }
  int list_dir(const std::string& path, std::vector<std::string>* names) override {
    return inner_.list_dir(path, names);
  }
  int stat(const std::string& path, Stat* st) override { return inner_.stat(path, st); }
  int open_dir(const std::string& path, std::vector<std::string>* names, Stat* st,
               std::unique_ptr<Dir>* dir) override {
    return inner_.open_dir(path, names, st, dir);
  }
  int sync_dir(const std::string& path) override { return inner_.sync_dir(path); }

 protected:
  Host& inner_;
};

// The same for an open file.
class FileFilter : public File {
 public:
  explicit FileFilter(std::unique_ptr<File> inner)
      : File(inner->name()), inner_(std::move(inner)) {}
  int64_t position() const override { return inner_->position(); }
  int seek(int64_t pos) override { return inner_->seek(pos); }
  int64_t read(void* buf, size_t n) override { return inner_->read(buf, n); }
  int64_t write(const void* buf, size_t n) override { return inner_->write(buf, n); }
  int truncate(int64_t len) override { return inner_->truncate(len); }
  int stat(Stat* st) override { return inner_->stat(st); }
  int lock(int64_t start, int64_t len, LockKind kind) override {
    return inner_->lock(start, len, kind);
  }
  int test_lock(int64_t start, int64_t len, LockKind kind) override {
    return inner_->test_lock(start, len, kind);
  }
  int same_file(const Stat& named) override { return inner_->same_file(named); }
  const uint8_t* map(bool writable, int64_t* length) override {
    return inner_->map(writable, length);
  }
  void unmap() override { inner_->unmap(); }
  int sync() override { return inner_->sync(); }
  int close() override { return inner_->close(); }

 protected:
  std::unique_ptr<File> inner_;
};

// Whether a file on a file system of this statfs f_type may be mapped at
// all: not on a network file system (CIFS/SMB, NFS) or through FUSE, where
// other machines may use the file too and mapped pages need not show their
// writes, nor reach them, in step with the region locks.
bool mapping_safe(int64_t fs_type);
// Whether it may be mapped writable: where it may be mapped, and not on a
// copy-on-write file system (btrfs, ZFS, bcachefs), where storing into a
// page that is already on disk can need new space, and a full disk would
// kill the process instead of failing a write.
bool writable_mapping_safe(int64_t fs_type);

// The real host.
Host& posix();
// The host the DOS services use now: the real one unless a test installed
// the fault double.
Host& current();
void install(Host* host);

}  // namespace dos::host
