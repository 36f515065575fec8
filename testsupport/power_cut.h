// A power cut, for tests: a host double in front of the current host that
// records what a journalling file system (ext4 with data=ordered and
// delayed allocation) may still lose at each moment of a run, and the disk
// states a cut at that moment can leave.
//
// The model, per file and per directory under one host directory:
//   - a directory's creates, renames, links and deletions since its last
//     sync reach the disk in their order, as any prefix of them;
//   - a file's writes since its last sync are kept, dropped, kept only up
//     to a block boundary, or kept as a length whose new bytes read as
//     zeros;
//   - a sync makes the file's bytes, or the directory's names, durable.
// The double never passes a sync on to the real host: the disk it stands
// for is its own record, and the test runs at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dos::power_cut {

// What a cut at one moment may leave: for every directory (by its path
// relative to the root, "" for the root), the files it holds and their
// bytes.
struct DiskState {
  std::map<std::string, std::map<std::string, std::string>> dirs;
};

// A moment of the run at which the power may fail: before one of the
// syncs the program asked for, or at the end.
struct Moment {
  std::string what;  // "sync 3 of FILES_0.CTL", "end"
  // One directory step. A rename within the directory is one step: it
  // reaches the disk whole or not at all.
  struct Op {
    enum Kind { Add, Remove, Move } kind;
    std::string name;  // Add: the new name; Remove: the name gone; Move: the new name
    std::string from;  // Move: the old name
    int64_t node;      // Add, Move: the file the name now names
  };
  struct Dir {
    std::map<std::string, int64_t> durable;  // name -> file
    std::vector<Op> pending;                 // since its last sync, in order
  };
  struct Node {
    std::string durable;   // the bytes its last sync left (none: created since)
    std::string current;   // the bytes it holds at the moment
  };
  std::map<std::string, Dir> dirs;
  std::map<int64_t, Node> nodes;
};

// Starts recording under the host directory root: what it holds now counts
// as on the disk, and the double goes in front of the current host. With
// syncs_count false the syncs are still counted as calls but make nothing
// durable: the disk of a program that syncs nothing. Without record no
// moment is kept: the syncs of a run that is not under study cost nothing.
void start(const std::string& root, bool syncs_count = true, bool record = true);
// Stops recording and puts the host back; the moments, the last one the
// end of the run.
std::vector<Moment> stop();
// Syncs (files and directories) asked for since start().
int syncs();

// The disk states a cut at the moment can leave, at most about limit of
// them, always including the corners (nothing pending kept, all of it
// kept, every directory step kept with no pending data and the reverse).
std::vector<DiskState> states(const Moment& moment, size_t limit);
// Makes the directories under root hold exactly the state's files.
void restore(const DiskState& state, const std::string& root);

}  // namespace dos::power_cut
