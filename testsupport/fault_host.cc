// The host double of the fault injection: counts the services' calls and
// fails the ones the rules pick, before the real host sees them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "platform/dos/host.h"

namespace dos::faults {
namespace {

constexpr int kOps = static_cast<int>(Op::SyncDir) + 1;

struct Rule {
  Op op;
  int times;
  uint16_t error;  // 0: the write writes nothing
  std::string match;
  int skip;
};

std::vector<Rule> g_rules;
int g_calls[kOps];
int g_changes = 0;
int g_stop_after = -1;
bool g_offer_mapping = true;

// Counts a file-changing call; true when the process counts as dead.
bool dead() {
  ++g_changes;
  return g_stop_after >= 0 && g_changes > g_stop_after;
}

bool changes_file(Op op) {
  return op == Op::Create || op == Op::Write || op == Op::Unlink || op == Op::Rename ||
         op == Op::Link || op == Op::Replace;
}

// Counts the call; the DOS error of the rule that fails it, 0 when it goes
// through, or -1 for a write that writes nothing.
int check(Op op, const std::string& path) {
  g_calls[static_cast<int>(op)]++;
  if (changes_file(op) && dead()) return kErrWriteFault;
  int result = 0;
  for (auto it = g_rules.begin(); it != g_rules.end();) {
    Rule& r = *it;
    if (r.op != op || (!r.match.empty() && path.find(r.match) == std::string::npos)) {
      ++it;
      continue;
    }
    if (r.skip > 0) {
      r.skip--;
      ++it;
      continue;
    }
    if (result != 0) {
      ++it;
      continue;
    }
    result = r.error ? r.error : -1;
    if (--r.times <= 0) {
      it = g_rules.erase(it);
    } else {
      ++it;
    }
  }
  return result;
}

// An open file whose transfers, seeks, locks, identity checks and close can
// fail.
class FaultFile final : public host::FileFilter {
 public:
  FaultFile(std::unique_ptr<host::File> inner, bool offer_mapping)
      : FileFilter(std::move(inner)), offer_mapping_(offer_mapping) {}

  int seek(int64_t pos) override {
    int e = check(Op::Seek, name());
    return e ? -e : inner_->seek(pos);
  }
  int64_t read(void* buf, size_t n) override {
    int e = check(Op::Read, name());
    return e ? -e : inner_->read(buf, n);
  }
  int64_t write(const void* buf, size_t n) override {
    int e = check(Op::Write, name());
    if (e < 0) return 0;
    return e ? -e : inner_->write(buf, n);
  }
  int truncate(int64_t len) override {
    return dead() ? -kErrWriteFault : inner_->truncate(len);
  }
  int lock(int64_t start, int64_t len, host::LockKind kind) override {
    int e = check(Op::Lock, name());
    return e ? -e : inner_->lock(start, len, kind);
  }
  int same_file(const host::Stat& named) override {
    int e = check(Op::SameFile, name());
    return e ? -e : inner_->same_file(named);
  }
  // Writes inside a mapping still come through write() above, so the
  // rules see and refuse them.
  const uint8_t* map(bool writable, int64_t* length) override {
    *length = 0;
    return offer_mapping_ ? inner_->map(writable, length) : nullptr;
  }
  // A sync that no rule fails succeeds without reaching the disk: no test
  // outlives a power cut, and the real call would only slow it down.
  int sync() override {
    int e = check(Op::Sync, name());
    return e ? -e : 0;
  }
  int close() override {
    // A failed close still lets the file go, as the host's does.
    int e = check(Op::Close, name());
    int r = inner_->close();
    return e ? -e : r;
  }

 private:
  bool offer_mapping_;
};

class FaultHost final : public host::HostFilter {
 public:
  using HostFilter::HostFilter;

  int open(const std::string& path, int access, std::unique_ptr<host::File>* file) override {
    int e = check(Op::Open, path);
    return e ? -e : wrap(inner_.open(path, access, file), file);
  }
  int create(const std::string& path, bool exclusive, bool read_only,
             std::unique_ptr<host::File>* file) override {
    int e = check(Op::Create, path);
    return e ? -e : wrap(inner_.create(path, exclusive, read_only, file), file);
  }
  int unlink(const std::string& path) override {
    int e = check(Op::Unlink, path);
    return e ? -e : inner_.unlink(path);
  }
  int rename(const std::string& from, const std::string& to) override {
    int e = check(Op::Rename, from + "\n" + to);
    return e ? -e : inner_.rename(from, to);
  }
  int link(const std::string& existing, const std::string& new_path) override {
    int e = check(Op::Link, existing + "\n" + new_path);
    return e ? -e : inner_.link(existing, new_path);
  }
  int replace(const std::string& from, const std::string& to) override {
    int e = check(Op::Replace, from + "\n" + to);
    return e ? -e : inner_.replace(from, to);
  }
  int list_dir(const std::string& path, std::vector<std::string>* names) override {
    int e = check(Op::FindFirst, path);
    return e ? -e : inner_.list_dir(path, names);
  }
  int open_dir(const std::string& path, std::vector<std::string>* names, host::Stat* st,
               std::unique_ptr<host::Dir>* dir) override {
    int e = check(Op::FindFirst, path);
    return e ? -e : inner_.open_dir(path, names, st, dir);
  }
  int sync_dir(const std::string& path) override {
    int e = check(Op::SyncDir, path);
    return e ? -e : 0;
  }

 private:
  static int wrap(int r, std::unique_ptr<host::File>* file) {
    if (r >= 0) *file = std::make_unique<FaultFile>(std::move(*file), g_offer_mapping);
    return r;
  }
};

// The double goes in front of the real host the first time a test uses
// this interface, and stays.
void install() {
  static FaultHost double_host(host::posix());
  host::install(&double_host);
}

}  // namespace

void fail(Op op, int times, uint16_t error, const char* match, int skip) {
  install();
  if (times <= 0 || error == 0) return;
  g_rules.push_back({op, times, error, match ? match : "", skip < 0 ? 0 : skip});
}

void write_nothing(int times, const char* match, int skip) {
  install();
  if (times <= 0) return;
  g_rules.push_back({Op::Write, times, 0, match ? match : "", skip < 0 ? 0 : skip});
}

int calls(Op op) {
  install();
  return g_calls[static_cast<int>(op)];
}

void clear() {
  install();
  g_rules.clear();
  for (int& c : g_calls) c = 0;
  g_changes = 0;
  g_stop_after = -1;
  g_offer_mapping = true;
}

void offer_mapping(bool on) {
  install();
  g_offer_mapping = on;
}

void stop_after(int after) {
  install();
  g_stop_after = after;
}

int changes() {
  install();
  return g_changes;
}

}  // namespace dos::faults
