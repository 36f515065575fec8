// What a program that keeps a file's contents in memory between its own
// reads and writes needs of the DOS file services, beyond the services
// themselves (dos.h): whether the file is still the one its name gives,
// whether anything else wrote to it, a view of it shared into memory, and
// a lock region that stands for the whole file. The store's cache of an
// unshared store's files is their user.
#pragma once

#include <cstdint>

namespace dos {

// Tells the services that every program sharing the handle's file locks the
// region [start, start + len) as a semaphore over all of the file's contents
// and locks no other byte that a program reads or writes. While the handle
// holds that region no other handle can hold a lock on what it transfers,
// so its reads and writes skip the test for one (a system call each).
void set_guard_region(int handle, uint32_t start, uint32_t len);

// Whether the host name the handle was opened by still names its open file:
// 1 when it does, with length (when not null) set to the file's length; 0
// when it names another file or nothing. -1 for a bad handle or when the
// check fails (the DOS error is kept). One host call, without resolving a
// DOS path again: enough where a file is only ever replaced by renaming
// the old one away, which leaves its name to the new file or to none.
int still_named(int handle, int32_t* length);

// How many writes (and truncations) this process has made to the handle's
// file, through any of its handles. A program that keeps what it knows of
// a file in memory sees by it, without a host call, that something other
// than its own writes changed the file. -1 for a bad handle, or when the
// file cannot be told.
int64_t write_count(int handle);
// How many writes (and truncations) this process has made through all its
// handles, to any file: while it stands still, every write_count does.
uint64_t writes_made();

// Shares the handle's file into memory over its present length (the
// host's MAP_SHARED mapping; see host::File::map), for a program that is
// the file's only user: reads inside it cost no host system call, and with
// writable (a handle open for reading and writing) neither do writes
// inside it, which still go through write() and count as writes. Returns
// the bytes, *length of them, showing the file as it is at every moment;
// valid until the handle is closed, shortened or mapped again. nullptr
// where the host offers no mapping.
const uint8_t* map(int handle, bool writable, int32_t* length);
// Gives the handle's mapping up.
void unmap(int handle);

}  // namespace dos
