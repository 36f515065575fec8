/*
 * Tests listening and answering with real loopback connections, and a telnet line opened on a
 * descriptor handed over through DOSCOM3. The test plays the caller in both, and polls wherever
 * bytes or a hang-up may take a moment to arrive.
 */
#include "platform/pc/line_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/pc/line.h"
#include "testsupport/host_files.h"

namespace line {
namespace {

using test_support::read_available;

// A caller on the loopback address; -1 when the connection is refused.
int call_in(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(TcpLine, AnswersOneCallerOnTheLoopbackAddress) {
  std::string where, error;
  int listener = tcp_listen("0", &where, &error);
  ASSERT_GE(listener, 0) << error;
  ASSERT_EQ(where.rfind("127.0.0.1:", 0), 0u) << where;
  uint16_t port = static_cast<uint16_t>(std::stoi(where.substr(10)));
  ASSERT_NE(port, 0);
  // The caller is let in by the kernel before the line answers.
  int caller = call_in(port);
  ASSERT_GE(caller, 0);
  int connection = tcp_answer(listener, &error);
  ASSERT_GE(connection, 0) << error;
  // Nobody else gets in once the call is answered.
  EXPECT_EQ(call_in(port), -1);
  ASSERT_EQ(write(caller, "hi", 2), 2);
  ASSERT_EQ(write(connection, "ok", 2), 2);
  std::string got;
  // The answered connection is non-blocking, so a read may find nothing yet; the loop gathers
  // pieces until both bytes are in.
  for (int i = 0; i < 10000 && got.size() < 2; ++i) {
    got += read_available(connection);
    if (got.size() < 2) clk::delay_ms(1);
  }
  EXPECT_EQ(got, "hi");
  EXPECT_EQ(read_available(caller), "ok");
  close(caller);
  close(connection);
}

TEST(TcpLine, RefusalsCarryAOneLineReason) {
  struct Case {
    std::string spec, reason;
  };
  const Case cases[] = {
      {"", "\"\" is not a port number"},
      {"telnet", "\"telnet\" is not a port number"},
      {"127.0.0.1:", "\"\" is not a port number"},
      {"70000", "\"70000\" is not a port number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    std::string where, error;
    EXPECT_EQ(tcp_listen(c.spec, &where, &error), -1);
    // Only the start of the message is compared, so further text may follow the reason.
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// A telnet connection handed over by the host: the line only answers, and
// the carrier goes when the caller hangs up.
TEST(TcpLine, HandedOverTelnetConnectionAnswersAndLosesCarrier) {
  clk::use_real();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  setenv("DOSCOM3", ("fd:" + std::to_string(sv[1]) + ",telnet").c_str(), 1);
  std::string error;
  std::unique_ptr<Line> l = open_com(3, &error);
  unsetenv("DOSCOM3");
  ASSERT_NE(l, nullptr) << error;
  close(sv[1]);
  EXPECT_EQ(read_available(sv[0]), "") << "a handed-over session is not renegotiated";
  // This is IAC DO BINARY followed by one data byte. The literal is split because "\x00A" would be
  // read as a single hex escape, and the length is given because of the NUL.
  ASSERT_EQ(write(sv[0], "\xff\xfd\x00" "A", 4), 4);
  std::string got;
  // The request is answered inside receive, which has to be called for the negotiation to move on;
  // only the "A" comes out.
  for (int i = 0; i < 10000 && got.empty(); ++i) {
    for (int c; (c = l->receive()) >= 0;) got.push_back(char(c));
    if (got.empty()) clk::delay_ms(1);
  }
  EXPECT_EQ(got, "A");
  // IAC WILL BINARY, written while receive was working through the request and so already waiting
  // here.
  EXPECT_EQ(read_available(sv[0]), std::string("\xff\xfb\x00", 3));
  close(sv[0]);
  bool lost = false;
  for (int i = 0; i < 10000 && !lost; ++i) {
    lost = !l->carrier();
    if (!lost) clk::delay_ms(1);
  }
  EXPECT_TRUE(lost);
}

}  // namespace
}  // namespace line
