// The host below the DOS services: files, directories and region locks.
// The DOS layer talks only to this interface, so tests can put a double in
// front of the real POSIX host that fails chosen calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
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

// Lock kinds for Host::lock and Host::test_lock.
enum class LockKind { Shared, Exclusive, Unlock };

// Every call returns a value >= 0 on success or the negated DOS error code.
// `path` on calls that take a descriptor is the file's host path, for the
// fault double's matching.
class Host {
 public:
  virtual ~Host() = default;

  // Opens an existing file: access 0 read, 1 write, 2 read/write.
  virtual int open(const std::string& path, int access) = 0;
  // Creates (or truncates) a file open for read/write; with exclusive, fails
  // when it exists.
  virtual int create(const std::string& path, bool exclusive, bool read_only) = 0;
  virtual int64_t read(int fd, const std::string& path, void* buf, size_t n, int64_t off) = 0;
  virtual int64_t write(int fd, const std::string& path, const void* buf, size_t n,
                        int64_t off) = 0;
  virtual int close(int fd, const std::string& path) = 0;
  // Positions live in the DOS layer; this only lets a double fail a seek.
  virtual int seek(int fd, const std::string& path) = 0;
  virtual int lock(int fd, const std::string& path, int64_t start, int64_t len,
                   LockKind kind) = 0;
  virtual int unlink(const std::string& path) = 0;
  // Fails (access denied) when `to` exists.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // A second name for an existing file; fails (file exists) when it is taken.
  virtual int link(const std::string& existing, const std::string& new_path) = 0;
  // Renames `from` over `to` in one step, whether or not `to` exists.
  virtual int replace(const std::string& from, const std::string& to) = 0;
  // The names in a directory, without "." and "..", for a search.
  virtual int list_dir(const std::string& path, std::vector<std::string>* names) = 0;
  // Identities are compared in the DOS layer (a descriptor's is kept, a
  // name's comes with resolving it); this only lets a double fail the
  // comparison of the file open as `path` with the file now named `named`.
  virtual int same_file(int fd, const std::string& path, const std::string& named) = 0;

  // Helpers the DOS layer needs besides the services above; not counted.
  virtual int stat(const std::string& path, Stat* st) = 0;
  // list_dir for path resolution.
  virtual int scan_dir(const std::string& path, std::vector<std::string>* names) = 0;
  virtual int fstat(int fd, Stat* st) = 0;
  // 1 when another open file description holds a lock that conflicts with
  // `kind` over the region, else 0.
  virtual int test_lock(int fd, int64_t start, int64_t len, LockKind kind) = 0;
  virtual int truncate(int fd, int64_t len) = 0;
};

// The real host.
Host& posix();
// The host the DOS services use now: the real one unless a test installed
// the fault double.
Host& current();
void install(Host* host);

}  // namespace dos::host
