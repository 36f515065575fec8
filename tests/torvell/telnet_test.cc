// The whole program on a telnet or TCP line: the test is a scripted telnet
// client, connected over the loopback address or handed over by the host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::make_dirs;
using test_support::read_available;
using test_support::write_file;

const std::string kHostPrompt = "\r\n\nThe HOST is ready.   Press ENTER when you are ready: ";

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string BINARY(1, '\0'), ECHO_OPTION = "\x01", SGA = "\x03", TTYPE = "\x18";

// What a telnet client makes of the bytes it received: the data, and the
// three-byte negotiation commands (sorted, as their order against the data
// is the program's business).
struct TelnetStream {
  explicit TelnetStream(const std::string& raw) {
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != IAC[0]) {
        data += raw[i];
      } else if (i + 1 < raw.size() && raw[i + 1] == IAC[0]) {
        data += IAC;
        ++i;
      } else {
        commands.push_back(raw.substr(i, 3));
        i += 2;
      }
    }
    std::sort(commands.begin(), commands.end());
  }
  std::string data;
  std::vector<std::string> commands;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A telnet client on the loopback address; -1 when refused.
int dial(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything until the program's end of the connection is closed.
std::string read_to_end(int fd) {
  std::string got;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return got;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

void send_all(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(TorvellTelnet, HostPromptOverTelnetAndTcp) {
  struct Case {
    const char* name;
    const char* line;  // DOSCOM1; "fd" for a connection handed over
    std::string negotiation;  // sent by the client as soon as it is on line
    std::string answer;       // sent once the prompt has come; empty: hang up
    int exit_code;
    std::string after_prompt;  // data the client receives after the prompt
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      // The line offers echo and suppress-go-ahead; consent is not answered
      // again, binary is agreed both ways, terminal type refused.
      {"tcp, telnet", "tcp:0,telnet",
       IAC + DO + ECHO_OPTION + IAC + DO + SGA + IAC + WILL + BINARY + IAC + DO + BINARY + IAC +
           DO + TTYPE,
       std::string("\r\0", 2), 3, "\r\n\n",
       {IAC + WILL + ECHO_OPTION, IAC + WILL + SGA, IAC + DO + BINARY, IAC + WILL + BINARY,
        IAC + WONT + TTYPE}},
      // Handed over: nothing offered, only answered. A 0xFF typed by the
      // caller comes back doubled; CR LF is one CR.
      {"handed over, telnet", "fd", IAC + DO + BINARY + IAC + WILL + ECHO_OPTION,
       IAC + IAC + "\r\n", 3, "\xff\r\n\n", {IAC + WILL + BINARY, IAC + DONT + ECHO_OPTION}},
      {"tcp, caller hangs up", "tcp:0", "", "", 1, "", {}},
      {"tcp, telnet, caller hangs up", "tcp:0,telnet", "", "", 1, "",
       {IAC + WILL + ECHO_OPTION, IAC + WILL + SGA}},
  };
  test_support::ScratchDir tree{"torvell-telnet"};
  make_dirs(tree / "BIMODEM");
  make_dirs(tree / "HOST");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(tree / "BIMODEM/BIMODEM.CFG", std::string(300, '\x11'));
    write_file(tree / "HOST/TWOWAY.BBS", "HOST:30 D:\\OUT\\ D:\\IN\\\r\n");
    Program p;
    std::vector<std::string> env = {"DOSDRIVE_D=" + tree.path()};
    int client = -1;
    if (std::string(c.line) == "fd") {
      client = p.hand_over_connection(",telnet");
      p.start({"1", "2400", "D:\\BIMODEM"}, tree / "HOST", env);
    } else {
      env.push_back(std::string("DOSCOM1=") + c.line);
      p.start({"1", "2400", "D:\\BIMODEM"}, tree / "HOST", env);
      // Opening the line waits for a caller, and says where.
      const std::string waiting = "COM1 (" + std::string(c.line) +
                                  "): waiting for a caller on 127.0.0.1:";
      ASSERT_TRUE(p.wait_until([&] { return p.err().find('\n') != std::string::npos; }))
          << p.err();
      ASSERT_EQ(p.err().rfind(waiting, 0), 0u) << p.err();
      client = dial(std::stoi(p.err().substr(waiting.size())));
      ASSERT_GE(client, 0);
    }
    send_all(client, c.negotiation);
    std::string raw;
    ASSERT_TRUE(p.wait_until([&] {
      raw += read_available(client);
      return TelnetStream(raw).data == kHostPrompt;
    })) << p.out() << p.err();
    if (c.answer.empty())
      close(client);
    else
      send_all(client, c.answer);
    EXPECT_EQ(p.wait_exit(), c.exit_code) << p.out() << p.err();
    if (!c.answer.empty()) {
      raw += read_to_end(client);
      close(client);
    }
    TelnetStream got(raw);
    // No negotiation is echoed: the caller gets back only what it typed.
    EXPECT_EQ(got.data, kHostPrompt + c.after_prompt);
    EXPECT_EQ(got.commands, sorted(c.commands));
  }
}

}  // namespace
