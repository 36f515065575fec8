/*
 * Opens a listening TCP socket from a text address and then trades it for a single accepted
 * connection. The descriptor from tcp_listen goes to tcp_answer, which closes it whatever the
 * outcome, so it must not be used or closed afterwards.
 */
#include "platform/pc/line_tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace line {
namespace {

std::string address_text(const sockaddr_storage& a) {
  char host[INET6_ADDRSTRLEN] = "?";
  uint16_t port = 0;
  if (a.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
    port = ntohs(in6.sin6_port);
    return std::string("[") + host + "]:" + std::to_string(port);
  }
  const auto& in = reinterpret_cast<const sockaddr_in&>(a);
  inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
  port = ntohs(in.sin_port);
  return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

int tcp_listen(const std::string& spec, std::string* where, std::string* error) {
  std::string host = "127.0.0.1", port = spec;
  // The last colon separates the port, so "[::1]:23" splits into "[::1]" and "23", and the
  // brackets come off below.
  size_t colon = spec.rfind(':');
  if (colon != std::string::npos) {
    host = spec.substr(0, colon);
    port = spec.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
  }
  // The digit and length checks come before std::stoul, which would otherwise throw on text or on
  // a huge number.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos ||
      port.size() > 5 || std::stoul(port) > 65535) {
    *error = "\"" + port + "\" is not a port number";
    return -1;
  }

  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // A null host together with AI_PASSIVE means the wildcard address, so ":2323" listens on every
  // interface.
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    *error = "cannot listen on " + spec + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  int saved_errno = 0;
  // Takes the first address that can be bound. The error is saved at once because close and
  // freeaddrinfo may change errno; if none works, the last failure is reported.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      saved_errno = errno;
      continue;
    }
    // A door restarted for the next caller gets its port back at once.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      saved_errno = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot listen on " + spec + ": " + std::strerror(saved_errno);
    return -1;
  }
  // Asked of the socket rather than taken from the spec, since with port 0 the kernel has chosen
  // the number.
  sockaddr_storage bound = {};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  *where = address_text(bound);
  return fd;
}

int tcp_answer(int listener, std::string* error) {
  int fd;
  // A signal during the wait is no failure, so the accept is repeated.
  do {
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  // The text is built before close, which could overwrite errno.
  if (fd < 0) *error = std::string("no caller: ") + std::strerror(errno);
  close(listener);
  if (fd >= 0) {
    // Characters go out as they are sent, as on a serial line.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

}  // namespace line
