// The DOS file services over the host: the handle table, reads and writes,
// region locks, errors.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/file_cache.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/host.h"
#include "platform/mutex.h"

namespace dos {
namespace {

constexpr int kFirstHandle = 5;
// DOS lets a process raise its handle count to 255.
constexpr int kLastHandle = 254;

struct Region {
  uint32_t start, len;
};

struct Handle {
  std::unique_ptr<host::File> file;  // null for a free slot
  int access = 0;  // 0 read, 1 write, 2 read/write
  std::vector<Region> locks;
  bool ident_known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // Reads and writes test for other handles' locks first: some handle of
  // this process has locked a region of the file, or locking is strict.
  bool check_locks = false;
  // The region whose lock stands for the whole file (set_guard_region).
  bool guarded = false;
  Region guard = {0, 0};
  uint64_t* writes = nullptr;  // the write count of the handle's file, once known
};

std::vector<Handle> g_handles;
uint16_t g_error = kErrNone;
// Files this process has locked through a handle that is still open.
std::set<std::pair<dev_t, ino_t>> g_locked_files;
// Writes made through this process's handles, by file; and those whose file
// could not be told, which count for every file.
std::map<std::pair<dev_t, ino_t>, uint64_t> g_writes;
// What commit has to do: by file, the write count at its last commit and
// whether this process created (or truncated) it since; the directories
// whose names this process changed since it last committed them.
//
// A failed sync is remembered for the rest of the process: the host may
// have dropped the written pages and reports the failure only once, so a
// later sync of the same file would succeed and hide the loss. Every later
// commit of that file (or directory) fails with the same error.
struct Committed {
  uint64_t writes = 0;
  bool created = false;
  uint16_t failed = kErrNone;
};
std::map<std::pair<dev_t, ino_t>, Committed> g_committed;
std::set<std::pair<dev_t, ino_t>> g_changed_dirs;
std::map<std::pair<dev_t, ino_t>, uint16_t> g_failed_dirs;
uint64_t g_untold_writes = 0;
uint64_t g_all_writes = 0;  // through every handle, to any file

bool strict_from_env() {
  const char* v = std::getenv("DOSSHARE");
  return v && *v && std::strcmp(v, "0") != 0;
}
bool g_strict = strict_from_env();

host::Host& h() { return host::current(); }

Handle* get(int handle) {
  if (handle < kFirstHandle || static_cast<size_t>(handle - kFirstHandle) >= g_handles.size() ||
      !g_handles[handle - kFirstHandle].file) {
    detail::fail(kErrInvalidHandle);
    return nullptr;
  }
  return &g_handles[handle - kFirstHandle];
}

int free_slot() {
  for (size_t i = 0; i < g_handles.size(); i++)
    if (!g_handles[i].file) return static_cast<int>(i);
  if (g_handles.size() > static_cast<size_t>(kLastHandle - kFirstHandle)) return -1;
  g_handles.emplace_back();
  return static_cast<int>(g_handles.size() - 1);
}

// The state of the handle's file, as the host answers (0 or the negated
// DOS error). The identity comes with it: kept, it saves asking later.
int stat_of(Handle* hd, host::Stat* st) {
  int r = hd->file->stat(st);
  if (r < 0) return r;
  hd->dev = st->dev;
  hd->ino = st->ino;
  hd->ident_known = true;
  return 0;
}

bool know_ident(Handle* hd) {
  host::Stat st;
  return hd->ident_known || stat_of(hd, &st) == 0;
}

// Takes a newly opened file into the table; the handle.
int adopt(int slot, std::unique_ptr<host::File> file, int access) {
  Handle& hd = g_handles[slot];
  hd = Handle();
  hd.file = std::move(file);
  hd.access = access;
  if (g_strict)
    hd.check_locks = true;
  else if (!g_locked_files.empty() && know_ident(&hd))
    hd.check_locks = g_locked_files.count({hd.dev, hd.ino}) != 0;
  return slot + kFirstHandle;
}

// A FIFO, socket or device: the services take only regular files and
// directories, and treat the rest as files that are not there, found out
// before anything is opened.
bool is_special(const host::Stat& st) { return !st.is_reg && !st.is_dir; }

// The directory holding the host path, as the host spells it.
std::string parent_of(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// Notes that a name in the directory holding host_path changed, for
// commit_dir. A directory that cannot be told is committed by none.
void changed_names(const std::string& host_path) {
  host::Stat st;
  if (h().stat(parent_of(host_path), &st) == 0) g_changed_dirs.insert({st.dev, st.ino});
}

int do_create(const char* path, uint8_t attr, bool exclusive) {
  if (attr & (kAttrVolume | kAttrDirectory)) return detail::fail(kErrAccessDenied);
  detail::Resolved r;
  if (uint16_t e = detail::resolve_path(path, detail::Use::Create, &r)) return detail::fail(e);
  if (r.exists && !exclusive && is_special(r.st)) return detail::fail(kErrFileNotFound);
  // DOS truncates neither a directory nor a read-only file.
  if (r.exists && (r.st.is_dir || !r.st.writable)) return detail::fail(kErrAccessDenied);
  int slot = free_slot();
  if (slot < 0) return detail::fail(kErrTooManyOpenFiles);
  std::unique_ptr<host::File> file;
  int e = h().create(r.host, exclusive, (attr & kAttrReadOnly) != 0, &file);
  if (e < 0) return detail::fail(static_cast<uint16_t>(-e));
  if (!r.exists) changed_names(r.host);
  const int handle = adopt(slot, std::move(file), 2);
  Handle* hd = &g_handles[slot];
  if (know_ident(hd)) {
    Committed& c = g_committed[{hd->dev, hd->ino}];
    c.created = true;
    // A new file is not the one whose sync failed, even on its inode.
    if (!r.exists) c.failed = kErrNone;
  }
  return handle;
}

// Locks of other open file descriptions over [pos, pos + count). Inside a
// region the handle holds itself there can be none: the host granted that
// lock only because no other open file held one overlapping it, and refuses
// theirs while it stands. (A handle open for reading holds shared locks,
// which keep out only the writers' locks; it does not write.)
bool foreign_lock(Handle* hd, uint32_t count, host::LockKind kind) {
  if (!hd->check_locks) return false;
  int64_t pos = hd->file->position();
  int64_t end = pos + count;
  for (const Region& g : hd->locks) {
    if (pos >= g.start && end <= int64_t{g.start} + g.len) return false;
    if (hd->guarded && g.start == hd->guard.start && g.len == hd->guard.len) return false;
  }
  return hd->file->test_lock(pos, count, kind) == 1;
}

uint64_t* writes_of(Handle* hd) {
  if (hd->writes == nullptr && know_ident(hd)) hd->writes = &g_writes[{hd->dev, hd->ino}];
  return hd->writes;
}

// Counted before the host is asked: a write that fails may still have
// changed the file.
void count_write(Handle* hd) {
  ++g_all_writes;
  if (uint64_t* n = writes_of(hd))
    ++*n;
  else
    ++g_untold_writes;
}

// Open handle o is on the file of hd, whose identity is known.
bool on_same_file(Handle& o, const Handle* hd) {
  return o.file && know_ident(&o) && o.dev == hd->dev && o.ino == hd->ino;
}

void mark_locked(Handle* hd) {
  if (!know_ident(hd) || !g_locked_files.insert({hd->dev, hd->ino}).second) return;
  for (Handle& o : g_handles)
    if (on_same_file(o, hd)) o.check_locks = true;
}

// Before hd closes: when it is the last open handle of a file this process
// has locked, the file's locks go with it, and so does its entry. A file
// made later under the same identity (a deleted file's inode reused) has
// never been locked here.
void forget_if_last(Handle* hd) {
  if (g_locked_files.empty() || !know_ident(hd) || g_locked_files.count({hd->dev, hd->ino}) == 0)
    return;
  for (Handle& o : g_handles)
    if (&o != hd && on_same_file(o, hd)) return;
  g_locked_files.erase({hd->dev, hd->ino});
}

}  // namespace

namespace detail {
int fail(uint16_t code) {
  g_error = code;
  return -1;
}
}  // namespace detail

uint16_t last_error() { return g_error; }

const char* reason(uint16_t code) {
  switch (code) {
    case kErrFileNotFound:
    case kErrPathNotFound: return std::strerror(ENOENT);
    case kErrTooManyOpenFiles: return std::strerror(EMFILE);
    case kErrAccessDenied: return std::strerror(EACCES);
    case kErrInvalidHandle: return std::strerror(EBADF);
    case kErrNotSameDevice: return std::strerror(EXDEV);
    case kErrWriteFault:
    case kErrReadFault:
    case kErrGeneralFailure: return std::strerror(EIO);
    case kErrSharingViolation:
    case kErrLockViolation: return "locked by another program";
    case kErrDiskFull: return std::strerror(ENOSPC);
    case kErrFileExists: return std::strerror(EEXIST);
    default: return "the file service failed";
  }
}

ExtError extended_error() {
  ExtError e = {g_error, 13, 4, 1};  // unknown class, abort, unknown locus
  switch (g_error) {
    case kErrNone: e = {0, 0, 0, 0}; break;
    case kErrFileNotFound:
    case kErrPathNotFound:
    case kErrNoMoreFiles: e = {g_error, 8, 3, 2}; break;          // not found, ask user, block device
    case kErrTooManyOpenFiles: e = {g_error, 1, 4, 1}; break;     // out of resource, abort
    case kErrAccessDenied: e = {g_error, 3, 3, 2}; break;         // authorization, ask user
    case kErrInvalidFunction:
    case kErrInvalidHandle:
    case kErrInvalidAccess: e = {g_error, 7, 4, 1}; break;        // application error, abort
    case kErrWriteFault:
    case kErrReadFault:
    case kErrGeneralFailure: e = {g_error, 11, 1, 2}; break;      // media, retry
    case kErrSharingViolation:
    case kErrLockViolation: e = {g_error, 10, 2, 2}; break;       // locked, delay and retry
    case kErrDiskFull: e = {g_error, 1, 4, 2}; break;
    case kErrNotSameDevice: e = {g_error, 13, 3, 2}; break;
    case kErrFileExists: e = {g_error, 12, 3, 2}; break;          // already exists, ask user
    default: break;
  }
  return e;
}

int version_major() { return 5; }
int version_minor() { return 0; }

int create(const char* path, uint8_t attr) { return do_create(path, attr, false); }
int create_new(const char* path, uint8_t attr) { return do_create(path, attr, true); }

int open(const char* path, uint8_t mode) {
  int access = mode & 0x07;
  int sharing = (mode >> 4) & 0x07;
  // Sharing modes are accepted but only deny-none is honoured: the host
  // has no mandatory sharing.
  if (access > 2 || sharing > 4) return detail::fail(kErrInvalidAccess);
  detail::Resolved r;
  if (uint16_t e = detail::resolve_path(path, detail::Use::Existing, &r)) return detail::fail(e);
  if (r.exists && is_special(r.st)) return detail::fail(kErrFileNotFound);
  if (r.exists && (r.st.is_dir || (access != 0 && !r.st.writable)))
    return detail::fail(kErrAccessDenied);
  int slot = free_slot();
  if (slot < 0) return detail::fail(kErrTooManyOpenFiles);
  std::unique_ptr<host::File> file;
  int e = h().open(r.host, access, &file);
  if (e < 0) return detail::fail(static_cast<uint16_t>(-e));
  return adopt(slot, std::move(file), access);
}

int close(int handle) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  forget_if_last(hd);
  int r = hd->file->close();
  *hd = Handle();
  return r < 0 ? detail::fail(static_cast<uint16_t>(-r)) : 0;
}

int32_t read(int handle, void* buf, uint16_t count) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  if (hd->access == 1) return detail::fail(kErrAccessDenied);
  if (count == 0) return 0;
  if (foreign_lock(hd, count, host::LockKind::Shared)) return detail::fail(kErrLockViolation);
  int64_t r = hd->file->read(buf, count);
  if (r < 0) return detail::fail(static_cast<uint16_t>(-r));
  return static_cast<int32_t>(r);
}

int32_t write(int handle, const void* buf, uint16_t count) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  if (hd->access == 0) return detail::fail(kErrAccessDenied);
  if (foreign_lock(hd, count ? count : 1, host::LockKind::Exclusive))
    return detail::fail(kErrLockViolation);
  count_write(hd);
  if (count == 0) {
    // A write of nothing sets the file's length to the position, as on DOS.
    // The file's other handles let their mappings go first: a page past
    // the new end would kill the process when read.
    if (know_ident(hd)) {
      for (Handle& o : g_handles)
        if (&o != hd && on_same_file(o, hd)) o.file->unmap();
    }
    int r = hd->file->truncate(hd->file->position());
    return r < 0 ? detail::fail(static_cast<uint16_t>(-r)) : 0;
  }
  int64_t r = hd->file->write(buf, count);
  if (r < 0) return detail::fail(static_cast<uint16_t>(-r));
  if (r == 0) g_error = kErrDiskFull;
  return static_cast<int32_t>(r);
}

int32_t seek(int handle, int32_t offset, int origin) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  if (origin < kSeekSet || origin > kSeekEnd) return detail::fail(kErrInvalidFunction);
  uint32_t base = 0;
  if (origin == kSeekCur) {
    base = static_cast<uint32_t>(hd->file->position());
  } else if (origin == kSeekEnd) {
    host::Stat st;
    if (int r = stat_of(hd, &st); r < 0) return detail::fail(static_cast<uint16_t>(-r));
    base = static_cast<uint32_t>(st.size);
  }
  // The position is an unsigned 32-bit number: a seek before the start
  // succeeds and reads as negative, as DOS reports it.
  uint32_t pos = base + static_cast<uint32_t>(offset);
  if (int r = hd->file->seek(pos); r < 0) return detail::fail(static_cast<uint16_t>(-r));
  return static_cast<int32_t>(pos);
}

int32_t length(int handle) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  host::Stat st;
  int r = stat_of(hd, &st);
  if (r < 0) return detail::fail(static_cast<uint16_t>(-r));
  return static_cast<int32_t>(std::min<int64_t>(st.size, INT32_MAX));
}

int64_t write_count(int handle) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  uint64_t* n = writes_of(hd);
  if (n == nullptr) return detail::fail(kErrInvalidHandle);
  return static_cast<int64_t>(*n + g_untold_writes);
}

uint64_t writes_made() { return g_all_writes; }

int size32(int handle, uint32_t* size) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  host::Stat st;
  int r = stat_of(hd, &st);
  if (r < 0) return detail::fail(static_cast<uint16_t>(-r));
  *size = static_cast<uint32_t>(std::min<int64_t>(st.size, UINT32_MAX));
  return 0;
}

int get_ftime(int handle, uint16_t* date, uint16_t* time) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  host::Stat st;
  int r = stat_of(hd, &st);
  if (r < 0) return detail::fail(static_cast<uint16_t>(-r));
  uint16_t d, t;
  detail::pack_time(st.mtime, &d, &t);
  if (date) *date = d;
  if (time) *time = t;
  return 0;
}

int unlink(const char* path) {
  detail::Resolved r;
  if (uint16_t e = detail::resolve_path(path, detail::Use::Existing, &r)) return detail::fail(e);
  // DOS deletes neither directories nor read-only files.
  if (r.exists && (r.st.is_dir || !r.st.writable)) return detail::fail(kErrAccessDenied);
  int e = h().unlink(r.host);
  if (e < 0) return detail::fail(static_cast<uint16_t>(-e));
  changed_names(r.host);
  return 0;
}

int rename(const char* from, const char* to) {
  detail::Resolved a, b;
  if (uint16_t e = detail::resolve_path(from, detail::Use::Existing, &a)) return detail::fail(e);
  if (uint16_t e = detail::resolve_path(to, detail::Use::Create, &b)) return detail::fail(e);
  if (b.exists) return detail::fail(kErrAccessDenied);
  int e = h().rename(a.host, b.host);
  if (e < 0) return detail::fail(static_cast<uint16_t>(-e));
  changed_names(a.host);
  changed_names(b.host);
  return 0;
}

int link(const char* existing, const char* new_path) {
  detail::Resolved a, b;
  if (uint16_t e = detail::resolve_path(existing, detail::Use::Existing, &a)) return detail::fail(e);
  if (uint16_t e = detail::resolve_path(new_path, detail::Use::Create, &b)) return detail::fail(e);
  int e = h().link(a.host, b.host);
  if (e < 0) return detail::fail(static_cast<uint16_t>(-e));
  changed_names(b.host);
  return 0;
}

int replace(const char* from, const char* to) {
  detail::Resolved a, b;
  if (uint16_t e = detail::resolve_path(from, detail::Use::Existing, &a)) return detail::fail(e);
  if (uint16_t e = detail::resolve_path(to, detail::Use::Create, &b)) return detail::fail(e);
  int e = h().replace(a.host, b.host);
  if (e < 0) return detail::fail(static_cast<uint16_t>(-e));
  changed_names(a.host);
  changed_names(b.host);
  return 0;
}

int commit(int handle) { return commit_all(&handle, 1); }

int commit_all(const int* handles, int count) {
  struct Job {
    host::File* file;
    Committed* committed;  // null when the file cannot be told
    uint64_t writes;
  };
  std::vector<Job> jobs;
  uint16_t failed = kErrNone;
  for (int i = 0; i < count; ++i) {
    Handle* hd = get(handles[i]);
    if (!hd) return -1;
    Job job{hd->file.get(), nullptr, 0};
    if (const uint64_t* n = writes_of(hd)) {
      job.committed = &g_committed[{hd->dev, hd->ino}];
      job.writes = *n;
      const Committed& c = *job.committed;
      if (c.failed != kErrNone) {
        if (failed == kErrNone) failed = c.failed;
        continue;
      }
      if (g_untold_writes == 0 && !c.created && c.writes == job.writes) continue;
    }
    jobs.push_back(job);
  }
  // The sync threads share only the results, which each hands back under
  // the lock; the files are distinct, and nothing else of the services is
  // touched until they are joined.
  struct Results {
    threads::Mutex mutex;
    std::vector<int> of GUARDED_BY(mutex);
  } results;
  {
    threads::MutexLock lock(results.mutex);
    results.of.assign(jobs.size(), 0);
  }
  const auto sync = [&jobs, &results](size_t i) {
    const int r = jobs[i].file->sync();
    threads::MutexLock lock(results.mutex);
    results.of[i] = r;
  };
  std::vector<std::thread> helpers;
  if (jobs.size() > 1 && h().thread_safe()) {
    for (size_t i = 1; i < jobs.size(); ++i) helpers.emplace_back(sync, i);
  } else {
    for (size_t i = 1; i < jobs.size(); ++i) sync(i);
  }
  if (!jobs.empty()) sync(0);
  for (std::thread& t : helpers) t.join();
  threads::MutexLock lock(results.mutex);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const int result = results.of[i];
    if (result < 0) {
      if (failed == kErrNone) failed = static_cast<uint16_t>(-result);
      if (job.committed != nullptr) job.committed->failed = static_cast<uint16_t>(-result);
    } else if (job.committed != nullptr) {
      *job.committed = Committed{job.writes, false, kErrNone};
    }
  }
  return failed != kErrNone ? detail::fail(failed) : 0;
}

int never_committed(int handle) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  if (!know_ident(hd)) return 0;
  const auto it = g_committed.find({hd->dev, hd->ino});
  return it != g_committed.end() && it->second.created ? 1 : 0;
}

int commit_dir(const char* dir) {
  detail::Resolved r;
  if (uint16_t e = detail::resolve_path(*dir ? dir : ".", detail::Use::Any, &r)) return detail::fail(e);
  if (!r.exists || !r.st.is_dir) return detail::fail(kErrPathNotFound);
  const auto failed = g_failed_dirs.find({r.st.dev, r.st.ino});
  if (failed != g_failed_dirs.end()) return detail::fail(failed->second);
  if (g_changed_dirs.count({r.st.dev, r.st.ino}) == 0) return 0;
  const int e = h().sync_dir(r.host);
  if (e < 0) {
    g_failed_dirs[{r.st.dev, r.st.ino}] = static_cast<uint16_t>(-e);
    return detail::fail(static_cast<uint16_t>(-e));
  }
  g_changed_dirs.erase({r.st.dev, r.st.ino});
  return 0;
}

int lock(int handle, uint32_t start, uint32_t len, int op) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  if (op != 0 && op != 1) return detail::fail(kErrInvalidFunction);
  if (len == 0) return 0;
  uint64_t end = uint64_t{start} + len;
  if (op == 0) {
    // DOS refuses a region that overlaps one the handle already holds.
    for (const Region& g : hd->locks)
      if (start < uint64_t{g.start} + g.len && g.start < end) return detail::fail(kErrLockViolation);
    // A handle open for reading only can hold only a shared lock on the
    // host; it still conflicts with every lock of a handle that may write.
    host::LockKind kind = hd->access == 0 ? host::LockKind::Shared : host::LockKind::Exclusive;
    int r = hd->file->lock(start, len, kind);
    if (r < 0) return detail::fail(static_cast<uint16_t>(-r));
    hd->locks.push_back({start, len});
    mark_locked(hd);
    return 0;
  }
  // Unlocking needs exactly a region that was locked.
  auto it = std::find_if(hd->locks.begin(), hd->locks.end(),
                         [&](const Region& g) { return g.start == start && g.len == len; });
  if (it == hd->locks.end()) return detail::fail(kErrLockViolation);
  int r = hd->file->lock(start, len, host::LockKind::Unlock);
  if (r < 0) return detail::fail(static_cast<uint16_t>(-r));
  hd->locks.erase(it);
  return 0;
}

int held_elsewhere(int handle, uint32_t start, uint32_t len) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  if (len == 0) return 0;
  int r = hd->file->test_lock(start, len, host::LockKind::Exclusive);
  return r < 0 ? detail::fail(static_cast<uint16_t>(-r)) : r;
}

int still_named(int handle, int32_t* length) {
  Handle* hd = get(handle);
  if (!hd) return -1;
  host::Stat st;
  if (h().stat(hd->file->name(), &st) < 0) return 0;
  int c = hd->file->same_file(st);
  if (c < 0) return detail::fail(static_cast<uint16_t>(-c));
  if (c == 1 && length) *length = static_cast<int32_t>(std::min<int64_t>(st.size, INT32_MAX));
  return c;
}

void set_guard_region(int handle, uint32_t start, uint32_t len) {
  Handle* hd = get(handle);
  if (!hd) return;
  hd->guarded = true;
  hd->guard = {start, len};
}

const uint8_t* map(int handle, bool writable, int32_t* length) {
  *length = 0;
  Handle* hd = get(handle);
  if (!hd || (writable && hd->access != 2)) return nullptr;
  int64_t mapped = 0;
  const uint8_t* bytes = hd->file->map(writable, &mapped);
  *length = static_cast<int32_t>(mapped);
  return bytes;
}

void unmap(int handle) {
  if (Handle* hd = get(handle)) hd->file->unmap();
}

void set_strict_locking(bool on) {
  g_strict = on;
  for (Handle& hd : g_handles)
    if (hd.file) hd.check_locks = on || (know_ident(&hd) && g_locked_files.count({hd.dev, hd.ino}));
}

void reset_for_tests() {
  g_handles.clear();
  g_locked_files.clear();
  g_writes.clear();
  g_committed.clear();
  g_changed_dirs.clear();
  g_failed_dirs.clear();
  g_untold_writes = 0;
  g_strict = strict_from_env();
  g_error = kErrNone;
  detail::reset_searches();
}

}  // namespace dos
