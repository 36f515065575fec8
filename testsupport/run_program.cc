/*
 * Runs a child with its three standard streams tied to files in a scratch directory, waits for it,
 * then reads the files back into an Outcome. A setup step that fails in the child ends it with
 * code 127, while a failed fork or waitpid throws in the parent.
 */
#include "testsupport/run_program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"

namespace test_support {

Outcome run_program(const std::string& program, const RunOptions& options) {
  // Standard streams go through files: no pipe can fill up and stall.
  ScratchDir io("run-program");
  write_file(io / "in", options.input);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_text, so that vector must stay unchanged until
  // execv has run.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Buffered output would otherwise be written twice, once by the child.
  fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open((io / "in").c_str(), O_RDONLY);
    int out = ::open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0))
      ::_exit(127);
    // Clearing comes before the loop, or it would wipe options.env too; a later pair with the same
    // name replaces an earlier one.
    if (!options.inherit_env) clearenv();
    for (const auto& kv : options.env) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  Outcome o;
  // A child ended by a signal has no exit status and gives -1.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = read_file(io / "out");
  o.err = read_file(io / "err");
  return o;
}

}  // namespace test_support
