// orda batch as a program: a script that waits for each reply gets it, and
// a long batch leaves the output and files of one operation at a time.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hex.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::ScratchDir;
using test_support::read_file;
using test_support::run_program;

std::string record_of(const std::string& key, uint8_t fill = 0) {
  std::string r(112, static_cast<char>(fill));
  r[0] = 0;
  r.replace(1, key.size(), key);
  r[1 + key.size()] = 0;
  return r;
}

std::string add_line(const std::string& key, uint8_t fill = 0) {
  return "add " + key + " " + to_hex(record_of(key, fill)) + "\n";
}

// orda batch as a child on two pipes, driven the way a script drives it.
class BatchChild {
 public:
  BatchChild(std::vector<std::string> args, const std::string& cwd) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    args.insert(args.begin(), ORDA_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (::dup2(to_child[0], 0) < 0 || ::dup2(from_child[1], 1) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::close(to_child[1]);
      ::close(from_child[0]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~BatchChild() { finish(); }

  void send(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0) << "the batch stopped reading";
      done += static_cast<size_t>(n);
    }
  }

  // The next line the batch prints. A batch that keeps it back past a
  // generous limit has hung: "(no reply)" then fails the test instead of
  // holding it.
  std::string reply() {
    size_t end;
    while ((end = buffered_.find('\n')) == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      int ready = ::poll(&p, 1, 30000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return "(no reply)";
      char buf[4096];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return "(end of output)";
      buffered_.append(buf, static_cast<size_t>(n));
    }
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    return line;
  }

  // Kills the batch dead (SIGKILL), as a crash would.
  void kill() {
    ::kill(pid_, SIGKILL);
    finish();
  }

  // Ends the input; the exit code.
  int finish() {
    if (pid_ <= 0) return -1;
    ::close(in_);
    ::close(out_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  int in_ = -1, out_ = -1;
  std::string buffered_;
};

class OrdaBatch : public ::testing::TestWithParam<bool> {
 protected:
  OrdaBatch() { ::signal(SIGPIPE, SIG_IGN); }
  std::vector<std::string> args(std::vector<std::string> rest) const {
    if (GetParam()) rest.insert(rest.begin(), "--lan");
    return rest;
  }
  Outcome orda(const std::vector<std::string>& rest, const std::string& input = "") {
    return run_program(ORDA_BIN, {args(rest), input, dir_.path(), {}});
  }

  ScratchDir dir_;
};

TEST_P(OrdaBatch, AScriptThatWaitsForEachReplyGetsIt) {
  ASSERT_EQ(orda({"create", "ST"}).code, 0);
  BatchChild batch(args({"batch", "ST"}), dir_.path());
  for (int i = 0; i < 5; ++i) {
    const std::string key = "K" + std::to_string(i) + ".ZIP";
    batch.send(add_line(key));
    ASSERT_EQ(batch.reply(), "0") << key;
    // A reply means the change is in the files: another process finds it
    // while the batch still runs.
    EXPECT_EQ(orda({"get", "ST", key}).code, 0) << key;
    batch.send("get " + key + "\n");
    EXPECT_EQ(batch.reply(), "0 " + to_hex(record_of(key))) << key;
  }
  // A reply is not held back for a line that is still being written.
  batch.send("delete K1.ZIP\nget K1");
  EXPECT_EQ(batch.reply(), "0");
  batch.send(".ZIP\n");
  EXPECT_EQ(batch.reply(), "1 " + to_hex("\x01" + record_of("K1.ZIP").substr(1)));
  EXPECT_EQ(batch.finish(), 0);
  EXPECT_EQ(orda({"check", "ST"}).code, 0);

  // An add whose reply came survives the batch's death the next moment.
  BatchChild killed(args({"batch", "ST"}), dir_.path());
  killed.send(add_line("LAST.ZIP"));
  ASSERT_EQ(killed.reply(), "0");
  killed.kill();
  EXPECT_EQ(orda({"get", "ST", "LAST.ZIP"}).out, to_hex(record_of("LAST.ZIP")) + "\n");
  EXPECT_EQ(orda({"check", "ST"}).code, 0);
}

INSTANTIATE_TEST_SUITE_P(UnsharedAndShared, OrdaBatch, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lan" : "Unshared"; });

// Growth through five table sizes, duplicates, reads of what the same group
// wrote, deletes, undeletes, a scanning add and a reorganisation, from a
// file: grouped, and one operation at a time as on a shared store (--lan),
// which never holds writes back.
TEST(OrdaBatchFromAFile, EndsAsOneOperationAtATime) {
  const std::string primes = "31,61,127,251,509,1021,2039";
  std::string script;
  for (int i = 0; i < 1000; ++i) script += add_line("F" + std::to_string(i) + ".ARJ", uint8_t(i));
  for (int i = 0; i < 1000; i += 3) {
    const std::string key = "f" + std::to_string(i) + ".arj";
    script += "get " + key + "\ndelete " + key + "\nget " + key + "\n";
    if (i % 2 == 0) script += "undelete " + key + "\n";
  }
  script += add_line("F3.ARJ", 0x55) + "add3 NEW.ARJ " + to_hex(record_of("NEW.ARJ")) + "\nreorg\nget new.arj\n";
  for (int i = 1000; i < 1400; ++i) script += add_line("F" + std::to_string(i) + ".ARJ", uint8_t(i));
  script += "get NOPE\ndelete NOPE\n";

  ScratchDir grouped_dir, one_at_a_time;
  auto run = [&](const std::string& dir, bool lan) {
    std::vector<std::string> opts{"--primes", primes};
    if (lan) opts.insert(opts.begin(), "--lan");
    auto with = [&](std::vector<std::string> rest) {
      rest.insert(rest.begin(), opts.begin(), opts.end());
      return rest;
    };
    EXPECT_EQ(run_program(ORDA_BIN, {with({"create", "ST", "--slots", "31"}), "", dir, {}}).code, 0);
    return run_program(ORDA_BIN, {with({"batch", "ST"}), script, dir, {}});
  };
  Outcome grouped = run(grouped_dir.path(), false);
  Outcome reference = run(one_at_a_time.path(), true);
  EXPECT_EQ(grouped.code, 0) << grouped.err;
  EXPECT_EQ(grouped.out, reference.out);
  for (const char* file : {"ST.CTL", "ST.IDX", "ST.BAK"}) {
    EXPECT_EQ(read_file(grouped_dir / file), read_file(one_at_a_time / file)) << file;
  }
  Outcome check = run_program(ORDA_BIN, {{"--primes", primes, "check", "ST"}, "", grouped_dir.path(), {}});
  EXPECT_EQ(check.code, 0) << check.out;
}

}  // namespace
}  // namespace orda_tool_test
