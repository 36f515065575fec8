// Fault injection for tests: the DOS services run over a host double that
// fails chosen calls. Nothing is injected unless a test asks.
#pragma once

#include <cstdint>

namespace dos::faults {

// The host calls a rule can fail. FindFirst is every listing of a
// directory: a search's, and a case-blind lookup's of a name in a path.
// Sync is a file's fdatasync, SyncDir a directory's fsync (matched by the
// directory's host path); one that no rule fails succeeds without reaching
// the disk.
enum class Op {
  Open, Create, Read, Write, Close, Seek, Lock, Unlink, Rename, FindFirst, SameFile, Link, Replace,
  Sync, SyncDir
};

// After `skip` further calls of op succeed, the next `times` calls fail with
// the DOS error `error`. When match is given, only calls on files whose host
// path contains it count. Rules add up; each is used up by its own calls.
void fail(Op op, int times, uint16_t error, const char* match = nullptr, int skip = 0);
// The next `times` writes (after `skip`) write nothing and report 0 bytes:
// a full disk.
void write_nothing(int times, const char* match = nullptr, int skip = 0);
// Calls of op made since the last clear() (whether or not they failed).
int calls(Op op);
// A process killed at a file-changing call, as its files see it: from the
// (after + 1)-th file-changing call on (create, write, truncate, delete,
// rename, link, replace), every such call fails with kErrWriteFault and
// changes nothing, while reads and opens go on. A test then clears the
// faults and reopens the files as the next process would.
void stop_after(int after);
// File-changing calls made since the last clear().
int changes();
// Whether files opened from now on offer shared mappings (host::File::map)
// as the real host's do; without, every transfer is a host call, as on a
// file system that cannot be mapped. On by default and after clear().
void offer_mapping(bool on);
// Removes every rule and zeroes the counts.
void clear();

}  // namespace dos::faults
