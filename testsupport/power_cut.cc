// The power-cut double: records the directory steps and syncs of a run
// under one host directory, and builds the disk states a cut can leave.
#include "testsupport/power_cut.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/host.h"

namespace dos::power_cut {
namespace {

namespace fs = std::filesystem;
using Ident = std::pair<dev_t, ino_t>;

// The unit in which Fate::Cut keeps written bytes.
constexpr size_t kBlock = 4096;

struct DirRecord {
  std::string rel;  // path from the root, "" for the root itself
  Moment::Dir dir;
};

// A file that cannot be opened reads as empty here; nothing is thrown.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The names a directory holds with its first `steps` pending steps applied.
std::map<std::string, int64_t> names_after(const Moment::Dir& d, size_t steps) {
  // Replays the steps over a copy of the durable names. With durable {A: 1} and pending Move A to
  // B, Add C as 2, one step gives {B: 1} and two give {B: 1, C: 2}. A count past the end applies
  // them all.
  std::map<std::string, int64_t> names = d.durable;
  for (size_t i = 0; i < steps && i < d.pending.size(); ++i) {
    const Moment::Op& op = d.pending[i];
    if (op.kind == Moment::Op::Remove) {
      names.erase(op.name);
    } else {
      if (op.kind == Moment::Op::Move) names.erase(op.from);
      // Assigning replaces a file that already had this name, as a rename over it does.
      names[op.name] = op.node;
    }
  }
  return names;
}

class Recorder;
// The recorder between start() and stop(), null otherwise.
Recorder* g_recorder = nullptr;

// Lets the wrapped host do the real file work and notes each successful name change as a pending
// step of its directory. Files are known by node numbers, so their bytes can be followed through
// renames and links. Syncs end here: each first captures a moment, then moves pending state to
// durable.
class Recorder final : public host::HostFilter {
 public:
  Recorder(host::Host& inner, const std::string& root, bool syncs_count, bool record)
      : HostFilter(inner), root_(root), syncs_count_(syncs_count), record_(record) {
    // Directories get their records here and nowhere else; steps in a directory made later are
    // carried out but not recorded.
    add_dir(root_, "");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root_)) {
      if (e.is_directory()) add_dir(e.path().string(), fs::relative(e.path(), root_).string());
    }
  }

  int open(const std::string& path, int access, std::unique_ptr<host::File>* file) override {
    const int r = inner_.open(path, access, file);
    if (r >= 0) wrap(file);
    return r;
  }

  int create(const std::string& path, bool exclusive, bool read_only,
             std::unique_ptr<host::File>* file) override {
    host::Stat st;
    // Asked before the create, since afterwards the name exists either way. A file that was
    // already there keeps its node and durable bytes, so its truncation shows up as pending data.
    const bool existed = inner_.stat(path, &st) == 0;
    const int r = inner_.create(path, exclusive, read_only, file);
    if (r < 0) return r;
    DirRecord* d = dir_of(path);
    if (d != nullptr && !existed && (*file)->stat(&st) == 0) {
      // A new file: nothing of it is on the disk until a sync.
      const int64_t node = next_node_++;
      durable_[node] = std::string();
      // Overwrites any older entry, because the host may give a deleted file's inode to a new
      // file.
      live_[{st.dev, st.ino}] = node;
      d->dir.pending.push_back({Moment::Op::Add, base_name(path), "", node});
    }
    wrap(file);
    return r;
  }

  int unlink(const std::string& path) override {
    const int r = inner_.unlink(path);
    if (DirRecord* d = r >= 0 ? dir_of(path) : nullptr)
      d->dir.pending.push_back({Moment::Op::Remove, base_name(path), "", 0});
    return r;
  }

  int rename(const std::string& from, const std::string& to) override {
    return moved(from, to, inner_.rename(from, to));
  }
  int replace(const std::string& from, const std::string& to) override {
    return moved(from, to, inner_.replace(from, to));
  }

  int link(const std::string& existing, const std::string& new_path) override {
    // Both names get the same node and so share their bytes. A file the recorder does not know
    // gives -1, and the link goes unrecorded.
    const int64_t node = node_of(existing);
    const int r = inner_.link(existing, new_path);
    if (DirRecord* d = r >= 0 && node >= 0 ? dir_of(new_path) : nullptr)
      d->dir.pending.push_back({Moment::Op::Add, base_name(new_path), "", node});
    return r;
  }

  int sync_dir(const std::string& path) override {
    host::Stat st;
    // A missing path or one that is not a directory goes to the wrapped host, so the caller gets
    // that host's answer.
    if (inner_.stat(path, &st) != 0 || !st.is_dir) return inner_.sync_dir(path);
    ++syncs_;
    const auto it = dirs_.find({st.dev, st.ino});
    if (it == dirs_.end()) return 0;
    // Captured before the names become durable: a cut at this moment still finds the steps
    // pending.
    capture("sync " + std::to_string(syncs_) + " of directory /" + it->second.rel);
    if (syncs_count_) {
      Moment::Dir& d = it->second.dir;
      d.durable = names_after(d, d.pending.size());
      d.pending.clear();
    }
    return 0;
  }

  // A file's sync (the file stands for its open handle).
  int sync_file(host::File* file) {
    // Counted before the record check, so syncs() is right even when no moments are kept.
    ++syncs_;
    if (!record_) return 0;
    host::Stat st;
    if (file->stat(&st) != 0) return 0;
    const auto it = live_.find({st.dev, st.ino});
    capture("sync " + std::to_string(syncs_) + " of " + base_name(file->name()));
    if (syncs_count_ && it != live_.end()) {
      const std::string path = current_path(it->second);
      // The bytes are read back through a name the file has now. A file with no name left keeps
      // its earlier durable bytes.
      if (!path.empty()) durable_[it->second] = read_file(path);
    }
    return 0;
  }

  void capture(const std::string& what) {
    if (!record_) return;
    Moment m;
    m.what = what;
    // Collects the files a cut could leave under some name: those durably named, even if since
    // deleted, and those a pending step names.
    std::set<int64_t> used;
    for (const auto& [ident, d] : dirs_) {
      m.dirs[d.rel] = d.dir;
      for (const auto& [name, node] : d.dir.durable) used.insert(node);
      for (const Moment::Op& op : d.dir.pending)
        if (op.kind != Moment::Op::Remove) used.insert(op.node);
    }
    for (int64_t node : used) {
      Moment::Node& n = m.nodes[node];
      n.durable = durable_[node];
      const std::string path = current_path(node);
      // A file without a current name cannot be read by path, so its durable bytes stand in.
      n.current = path.empty() ? n.durable : read_file(path);
    }
    moments_.push_back(std::move(m));
  }

  std::vector<Moment> moments_;
  int syncs_ = 0;
  host::Host* previous_ = nullptr;

 private:
  // Turns a handle's sync into a recorded one. It holds the recorder by plain pointer, so no sync
  // may come through it after stop() has deleted the recorder.
  class File final : public host::FileFilter {
   public:
    File(std::unique_ptr<host::File> inner, Recorder* recorder)
        : FileFilter(std::move(inner)), recorder_(recorder) {}
    int sync() override { return recorder_->sync_file(inner_.get()); }

   private:
    Recorder* recorder_;
  };

  void wrap(std::unique_ptr<host::File>* file) { *file = std::make_unique<File>(std::move(*file), this); }

  void add_dir(const std::string& path, const std::string& rel) {
    host::Stat st;
    if (inner_.stat(path, &st) != 0) return;
    DirRecord& d = dirs_[{st.dev, st.ino}];
    d.rel = rel;
    for (const fs::directory_entry& e : fs::directory_iterator(path)) {
      if (!e.is_regular_file()) continue;
      host::Stat fst;
      if (inner_.stat(e.path().string(), &fst) != 0) continue;
      // A second hard link to the same inode finds the existing entry, so both names share one
      // node and the number is not used up.
      auto [it, fresh] = live_.emplace(Ident{fst.dev, fst.ino}, next_node_);
      if (fresh) durable_[next_node_++] = read_file(e.path().string());
      d.dir.durable[e.path().filename().string()] = it->second;
    }
  }

  // Matches the parent by device and inode, so different spellings of a path reach the same
  // record. The pointer stays valid because dirs_ gains no entries after construction.
  DirRecord* dir_of(const std::string& path) {
    host::Stat st;
    if (inner_.stat(parent_of(path), &st) != 0) return nullptr;
    const auto it = dirs_.find({st.dev, st.ino});
    return it == dirs_.end() ? nullptr : &it->second;
  }

  int64_t node_of(const std::string& path) {
    host::Stat st;
    if (inner_.stat(path, &st) != 0) return -1;
    const auto it = live_.find({st.dev, st.ino});
    return it == live_.end() ? -1 : it->second;
  }

  int moved(const std::string& from, const std::string& to, int r) {
    if (r < 0) return r;
    // Looked up under the new name, as the host has already moved the file. An unknown file or a
    // directory gives -1 and records nothing.
    const int64_t node = node_of(to);
    DirRecord* a = dir_of(from);
    DirRecord* b = dir_of(to);
    if (node < 0) return r;
    if (a != nullptr && a == b) {
      a->dir.pending.push_back({Moment::Op::Move, base_name(to), base_name(from), node});
      return r;
    }
    // Between two directories each side is a step of its own directory.
    if (a != nullptr) a->dir.pending.push_back({Moment::Op::Remove, base_name(from), "", 0});
    if (b != nullptr) b->dir.pending.push_back({Moment::Op::Add, base_name(to), "", node});
    return r;
  }

  // A host path that names the file now, or "".
  std::string current_path(int64_t node) const {
    for (const auto& [ident, d] : dirs_) {
      for (const auto& [name, n] : names_after(d.dir, d.dir.pending.size())) {
        if (n == node) return d.rel.empty() ? root_ + "/" + name : root_ + "/" + d.rel + "/" + name;
      }
    }
    return std::string();
  }

  std::string root_;
  bool syncs_count_;
  bool record_;
  std::map<Ident, DirRecord> dirs_;
  std::map<Ident, int64_t> live_;  // the file each inode in use holds
  std::map<int64_t, std::string> durable_;
  // Starts at 1; Remove steps carry 0, which names no file.
  int64_t next_node_ = 1;
};

// How the pending bytes of every file fare in one state.
enum class Fate { Kept, Dropped, Zeros, Cut, KeptOdd, KeptEven };

std::string bytes_after(const Moment::Node& n, Fate fate, int64_t node) {
  const std::string& d = n.durable;
  const std::string& c = n.current;
  if (d == c) return c;
  // The odd and even fates mix kept and dropped files in one state: under KeptOdd node 3 is kept
  // and node 4 dropped, under KeptEven the reverse.
  if (fate == Fate::KeptOdd) fate = node % 2 ? Fate::Kept : Fate::Dropped;
  if (fate == Fate::KeptEven) fate = node % 2 ? Fate::Dropped : Fate::Kept;
  if (fate == Fate::Kept) return c;
  if (fate == Fate::Dropped) return d;
  // The new length, the bytes it had where it had them and zeros past
  // them; a cut keeps the written bytes up to the first block boundary
  // past the first change.
  std::string z(c.size(), '\0');
  std::copy_n(d.begin(), std::min(d.size(), c.size()), z.begin());
  if (fate == Fate::Zeros) return z;
  size_t first = 0;
  while (first < c.size() && first < d.size() && c[first] == d[first]) ++first;
  // If 5000 durable bytes grew to 10000 by appending, first is 5000 and keep is (5000 / 4096 + 1)
  // * 4096 = 8192, leaving the last 1808 bytes zero.
  const size_t keep = std::min(c.size(), (first / kBlock + 1) * kBlock);
  std::copy_n(c.begin(), keep, z.begin());
  return z;
}

}  // namespace

void start(const std::string& root, bool syncs_count, bool record) {
  host::Host& previous = host::current();
  // The constructor scans root before the recorder is installed. There is one slot, so each
  // start() needs its stop() before the next.
  g_recorder = new Recorder(previous, root, syncs_count, record);
  g_recorder->previous_ = &previous;
  host::install(g_recorder);
}

std::vector<Moment> stop() {
  if (g_recorder == nullptr) return {};
  g_recorder->capture("end");
  std::vector<Moment> moments = std::move(g_recorder->moments_);
  // The previous host goes back before the delete, so the current host never points at a destroyed
  // recorder.
  host::install(g_recorder->previous_);
  delete g_recorder;
  g_recorder = nullptr;
  return moments;
}

int syncs() { return g_recorder != nullptr ? g_recorder->syncs_ : 0; }

std::vector<DiskState> states(const Moment& moment, size_t limit) {
  size_t most = 0;
  for (const auto& [rel, d] : moment.dirs) most = std::max(most, d.pending.size());
  // The cut points: every directory keeps the same number of its steps
  // (all it has when it has fewer), spread over the longest.
  constexpr size_t kPoints = 12;
  std::vector<size_t> points;
  if (most + 1 <= kPoints) {
    for (size_t k = 0; k <= most; ++k) points.push_back(k);
  } else {
    // With most at 22 this gives 0, 2, 4 and so on to 22; the last point is always most itself.
    for (size_t i = 0; i < kPoints; ++i) points.push_back(most * i / (kPoints - 1));
  }
  // The corners first.
  std::vector<std::pair<size_t, Fate>> order = {
      {0, Fate::Kept}, {most, Fate::Dropped}, {most, Fate::Kept}, {0, Fate::Dropped}, {most, Fate::Zeros}};
  // These repeat the corners and can build equal states in other ways; the seen set below drops
  // the duplicates.
  for (Fate fate : {Fate::Kept, Fate::Dropped, Fate::Zeros, Fate::Cut, Fate::KeptOdd, Fate::KeptEven})
    for (size_t k : points) order.emplace_back(k, fate);

  std::vector<DiskState> out;
  std::set<std::string> seen;
  for (const auto& [k, fate] : order) {
    if (out.size() >= limit) break;
    DiskState s;
    std::ostringstream key;
    for (const auto& [rel, d] : moment.dirs) {
      std::map<std::string, std::string>& files = s.dirs[rel];
      for (const auto& [name, node] : names_after(d, std::min(k, d.pending.size()))) {
        const auto it = moment.nodes.find(node);
        files[name] = it == moment.nodes.end() ? std::string() : bytes_after(it->second, fate, node);
        // The size before the bytes keeps keys distinct even when file contents hold zero bytes.
        key << rel << '/' << name << '\0' << files[name].size() << '\0' << files[name] << '\0';
      }
    }
    if (seen.insert(key.str()).second) out.push_back(std::move(s));
  }
  return out;
}

void restore(const DiskState& state, const std::string& root) {
  for (const auto& [rel, files] : state.dirs) {
    const fs::path dir = rel.empty() ? fs::path(root) : fs::path(root) / rel;
    // Paths are gathered first because removing files during the iteration could upset it.
    // Subdirectories stay, and dir must already exist or the iterator throws.
    std::vector<fs::path> old;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) old.push_back(e.path());
    for (const fs::path& p : old) fs::remove(p);
    for (const auto& [name, bytes] : files) {
      std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
  }
}

}  // namespace dos::power_cut
