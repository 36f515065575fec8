// A private Samba server for one test: smbd started as the test's own child
// on 127.0.0.1 and a free port (another one when that is taken before smbd
// binds it), with its configuration and every directory
// it keeps state in under a scratch directory, serving its shares to guests
// as the test's own user. It is stopped by its process id when the object
// goes, and dies with the test in any case.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fileserver_test {

struct Share {
  std::string name;
  std::string path;          // the shared host directory
  bool posix_locking = true; // SMB locks become the server's own file locks
};

class SambaServer {
 public:
  // Starts smbd and waits until it listens; started() tells whether it
  // runs, why_not() why it does not (no smbd installed, no right to start
  // it, it ended at once on every port tried).
  SambaServer(const std::string& scratch, const std::vector<Share>& shares);
  ~SambaServer();
  SambaServer(const SambaServer&) = delete;
  SambaServer& operator=(const SambaServer&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& why_not() const { return why_not_; }
  int port() const { return port_; }
  // Still running (reaps it when not).
  bool running();
  // The end of its log, to say why it does not serve.
  std::string log_tail() const;
  // Stops it: SIGTERM to its process, then SIGKILL to its process group
  // (smbd leads a session of its own, which holds its helpers) if it has
  // not ended within five seconds.
  void stop();

 private:
  // Writes the configuration for port_ (the rest after the port's lines)
  // and starts smbd on it; false, with why_not_, when it cannot be started.
  bool start(const std::string& rest);
  // Whether this smbd listens on port_ within 10 seconds; pid_ <= 0
  // afterwards when it ended meanwhile.
  bool wait_listening();

  std::string scratch_;
  std::string why_not_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace fileserver_test
