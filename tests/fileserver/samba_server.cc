#include "tests/fileserver/samba_server.h"

#include <dirent.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/clock.h"
#include "testsupport/host_files.h"

namespace fileserver_test {
namespace {

const char kSmbd[] = "/usr/sbin/smbd";

// A port on 127.0.0.1 that nothing listens on now, or 0.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// Whether process pid holds a socket that listens on 127.0.0.1:port: one
// of its descriptors is the listening socket that /proc/net/tcp shows.
bool listens_on(pid_t pid, int port) {
  char local[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::set<std::string> sockets;
  std::getline(tcp, line);  // the heading
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (address == local && state == "0A") sockets.insert("socket:[" + inode + "]");
  }
  if (sockets.empty()) return false;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(dir)) {
    char target[64];
    const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (sockets.count(target) != 0) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::string user_name() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "";
}

}  // namespace

SambaServer::SambaServer(const std::string& scratch, const std::vector<Share>& shares) : scratch_(scratch) {
  if (::access(kSmbd, X_OK) != 0) {
    why_not_ = std::string(kSmbd) + " is not installed (Debian package samba)";
    return;
  }
  const std::string user = user_name();
  if (user.empty()) {
    why_not_ = "the test's user has no name for smbd's forced user";
    return;
  }
  // Every place smbd keeps state is its own, away from any smbd the
  // system runs.
  const struct {
    const char* setting;
    const char* dir;
  } dirs[] = {{"private dir", "private"},     {"lock directory", "lock"}, {"state directory", "state"},
              {"cache directory", "cache"},   {"pid directory", "pid"},   {"ncalrpc dir", "ncalrpc"}};
  std::string rest;
  for (const auto& d : dirs) {
    ::mkdir((scratch + "/" + d.dir).c_str(), 0700);
    rest += std::string(d.setting) + " = " + scratch + "/" + d.dir + "\n";
  }
  rest += "log file = " + scratch + "/smbd.log\n"
          "log level = 1\n"
          "map to guest = Bad User\n"
          "guest account = " + user + "\n"
          "load printers = no\n"
          "printing = bsd\n"
          "printcap name = /dev/null\n"
          "disable spoolss = yes\n";
  for (const Share& s : shares) {
    rest += "[" + s.name + "]\n"
            "path = " + s.path + "\n"
            "read only = no\n"
            "guest ok = yes\n"
            "guest only = yes\n"
            "force user = " + user + "\n"
            "posix locking = " + (s.posix_locking ? "yes" : "no") + "\n"
            "strict locking = yes\n"
            "oplocks = no\n"
            "level2 oplocks = no\n";
  }
  // A port found free may be taken before smbd binds it (by another test's
  // smbd under ctest -j): smbd then ends, and the next free port is tried.
  // The server is taken as started only once this smbd itself listens, so
  // a test never logs in to another test's server on the same port.
  constexpr int kTries = 5;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    port_ = free_port();
    if (port_ == 0) {
      why_not_ = "no free port on 127.0.0.1";
      return;
    }
    if (!start(rest)) return;
    if (wait_listening()) return;
    if (pid_ > 0) {
      why_not_ = "smbd did not listen on port " + std::to_string(port_) + " within 10 seconds: " + log_tail();
      stop();
      return;
    }
  }
  why_not_ = "smbd ended at once (" + std::to_string(kTries) + " ports tried): " + log_tail();
}

bool SambaServer::start(const std::string& rest) {
  const std::string conf = scratch_ + "/smb.conf";
  test_support::write_file(conf,
                           "[global]\n"
                           "server role = standalone server\n"
                           "interfaces = 127.0.0.1\n"
                           "bind interfaces only = yes\n"
                           "smb ports = " + std::to_string(port_) + "\n"
                           "disable netbios = yes\n"
                           "server min protocol = SMB2_02\n" + rest);

  const std::string conf_arg = "--configfile=" + conf;
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    why_not_ = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    // smbd ends with the test however the test ends. It makes itself the
    // leader of a session of its own, so its SIGTERM to its process group
    // reaches only its own helpers.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    std::FILE* out = std::freopen((scratch_ + "/smbd.out").c_str(), "w", stdout);
    if (out == nullptr || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ::_exit(127);
    ::execl(kSmbd, kSmbd, "--foreground", conf_arg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return true;
}

bool SambaServer::wait_listening() {
  for (int waited = 0; waited < 10000; waited += 20) {
    if (!running()) return false;
    if (listens_on(pid_, port_)) return true;
    clk::delay_ms(20);
  }
  return false;
}

SambaServer::~SambaServer() { stop(); }

bool SambaServer::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  ::kill(-pid_, SIGKILL);  // helpers it may have left
  pid_ = -1;
  return false;
}

std::string SambaServer::log_tail() const {
  std::string all;
  for (const char* name : {"/smbd.out", "/smbd.log"}) {
    try {
      all += test_support::read_file(scratch_ + name);
    } catch (...) {
    }
  }
  return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

void SambaServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int waited = 0; waited < 5000; waited += 10) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
    clk::delay_ms(10);
  }
  // Whatever of its session is left, and smbd itself if it did not end.
  ::kill(-pid_, SIGKILL);
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace fileserver_test
