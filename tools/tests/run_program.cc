/*
 * Runs a program as a child process for the tests and collects its exit code and output. Input,
 * output and errors pass through files in a TempDir that lives until the results have been read
 * into the Outcome. The small file helpers serve both run_program and the tests.
 */
#include "tools/tests/run_program.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orda_tool_test {

namespace {

// remove() deletes files and empty directories alike; a non-zero result ends the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the final name over the six X
  // characters, which is why the pattern is copied to a writable, NUL-ended buffer.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orda-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

// FTW_DEPTH visits a directory after its contents, so it is empty when removed. FTW_PHYS does not
// follow symbolic links, so their targets outside the tree are left alone.
TempDir::~TempDir() { ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Outcome run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                    const std::string& cwd, const std::vector<std::pair<std::string, std::string>>& env) {
  // Standard streams go through files: no pipe can fill up and stall.
  TempDir io;
  write_file(io / "in", input);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, which must not change from here until execv. The null entry
  // ends the list for execv.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open((io / "in").c_str(), O_RDONLY);
    int out = ::open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The stream files are opened before chdir, so a relative temporary path still works. A
    // relative program path, however, is looked up from cwd.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    // Set in the child only, so the test process keeps its own environment.
    for (const auto& kv : env) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  Outcome o;
  // A child ended by a signal gives -1; one that could not be set up or started gives 127.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = read_file(io / "out");
  o.err = read_file(io / "err");
  return o;
}

}  // namespace orda_tool_test
