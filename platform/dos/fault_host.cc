// The host double of the fault injection: counts the services' calls and
// fails the ones the rules pick, before the real host sees them.
#include <string>
#include <vector>

#include "platform/dos/faults.h"
#include "platform/dos/host.h"

namespace dos::faults {
namespace {

// Sizes g_calls, which check() indexes by the Op's value, so Replace has to stay the last
// enumerator: one added after it would index past the array.
constexpr int kOps = static_cast<int>(Op::Replace) + 1;

struct Rule {
  Op op;
  // Failures still to hand out; check() erases the rule when this reaches zero, so a stored rule
  // has at least one left.
  int times;
  uint16_t error;  // 0: the write writes nothing
  std::string match;
  int skip;
};

std::vector<Rule> g_rules;
int g_calls[kOps];

// Counts the call; the DOS error of the rule that fails it, 0 when it goes
// through, or -1 for a write that writes nothing.
int check(Op op, const std::string& path) {
  g_calls[static_cast<int>(op)]++;
  int result = 0;
  // The walk goes on after a rule has fired, because later matching rules must still count this
  // call against their skip. With rules (times 1, error 5) and (times 1, error 2, skip 1), the
  // first call returns 5 and brings the second rule's skip to 0, and the second call returns 2.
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
    // One call uses up one rule at most. A rule that is due but comes after the one that fired
    // keeps its times for the next matching call.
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

// Each overridden call with an Op asks check() first and returns the negated DOS error without
// reaching the real host; close alone goes through in either case.
class FaultHost final : public host::Host {
 public:
  explicit FaultHost(host::Host& real) : real_(real) {}

  int open(const std::string& path, int access) override {
    int e = check(Op::Open, path);
    return e ? -e : real_.open(path, access);
  }
  int create(const std::string& path, bool exclusive, bool read_only) override {
    int e = check(Op::Create, path);
    return e ? -e : real_.create(path, exclusive, read_only);
  }
  int64_t read(int fd, const std::string& path, void* buf, size_t n, int64_t off) override {
    int e = check(Op::Read, path);
    return e ? -e : real_.read(fd, path, buf, n, off);
  }
  int64_t write(int fd, const std::string& path, const void* buf, size_t n, int64_t off) override {
    int e = check(Op::Write, path);
    // Must come before the negation below, which would turn -1 into 1, a report of one byte
    // written.
    if (e < 0) return 0;
    return e ? -e : real_.write(fd, path, buf, n, off);
  }
  int close(int fd, const std::string& path) override {
    // A failed close still lets the descriptor go, as the host's does.
    int e = check(Op::Close, path);
    int r = real_.close(fd, path);
    return e ? -e : r;
  }
  int seek(int fd, const std::string& path) override {
    int e = check(Op::Seek, path);
    return e ? -e : real_.seek(fd, path);
  }
  int lock(int fd, const std::string& path, int64_t start, int64_t len,
           host::LockKind kind) override {
    int e = check(Op::Lock, path);
    return e ? -e : real_.lock(fd, path, start, len, kind);
  }
  int unlink(const std::string& path) override {
    int e = check(Op::Unlink, path);
    return e ? -e : real_.unlink(path);
  }
  int rename(const std::string& from, const std::string& to) override {
    // Both paths go into one string, so a rule's match may be found in either name while the call
    // is counted once.
    int e = check(Op::Rename, from + "\n" + to);
    return e ? -e : real_.rename(from, to);
  }
  int link(const std::string& existing, const std::string& new_path) override {
    int e = check(Op::Link, existing + "\n" + new_path);
    return e ? -e : real_.link(existing, new_path);
  }
  int replace(const std::string& from, const std::string& to) override {
    int e = check(Op::Replace, from + "\n" + to);
    return e ? -e : real_.replace(from, to);
  }
  int list_dir(const std::string& path, std::vector<std::string>* names) override {
    int e = check(Op::FindFirst, path);
    return e ? -e : real_.list_dir(path, names);
  }
  int same_file(int fd, const std::string& path, const std::string& named) override {
    int e = check(Op::SameFile, path);
    return e ? -e : real_.same_file(fd, path, named);
  }
  // The calls without an Op (this one, scan_dir, fstat, test_lock and truncate) pass straight
  // through, neither counted nor failed.
  int stat(const std::string& path, host::Stat* st) override { return real_.stat(path, st); }
  int scan_dir(const std::string& path, std::vector<std::string>* names) override {
    return real_.scan_dir(path, names);
  }
  int fstat(int fd, host::Stat* st) override { return real_.fstat(fd, st); }
  int test_lock(int fd, int64_t start, int64_t len, host::LockKind kind) override {
    return real_.test_lock(fd, start, len, kind);
  }
  int truncate(int fd, int64_t len) override { return real_.truncate(fd, len); }

 private:
  host::Host& real_;
};

// The double goes in front of the real host the first time a test uses
// this interface, and stays.
void install() {
  // Built once around the POSIX host rather than the current one, so repeated installs never stack
  // doubles.
  static FaultHost double_host(host::posix());
  host::install(&double_host);
}

}  // namespace

void fail(Op op, int times, uint16_t error, const char* match, int skip) {
  install();
  // Error 0 is refused because a stored 0 marks a write that writes nothing.
  if (times <= 0 || error == 0) return;
  g_rules.push_back({op, times, error, match ? match : "", skip < 0 ? 0 : skip});
}

void write_nothing(int times, const char* match, int skip) {
  install();
  if (times <= 0) return;
  g_rules.push_back({Op::Write, times, 0, match ? match : "", skip < 0 ? 0 : skip});
}

int calls(Op op) {
  // Counting starts only when the double is in place, so calls made before the first use of this
  // interface are missing from the result.
  install();
  return g_calls[static_cast<int>(op)];
}

void clear() {
  install();
  g_rules.clear();
  for (int& c : g_calls) c = 0;
}

}  // namespace dos::faults
