// Fault injection for tests: the DOS services run over a host double that
// fails chosen calls. Nothing is injected unless a test asks.
#pragma once

#include <cstdint>

namespace dos::faults {

// The host calls a rule can fail. FindFirst is every listing of a
// directory: a search's, and a case-blind lookup's of a name in a path.
enum class Op {
  Open, Create, Read, Write, Close, Seek, Lock, Unlink, Rename, FindFirst, SameFile, Link, Replace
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
// Removes every rule and zeroes the counts.
void clear();

}  // namespace dos::faults
