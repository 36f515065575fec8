/*
 * Tests the telnet layer without sockets by wrapping it around a MemoryLine. Bytes fed to the
 * memory line play the caller, reading the telnet line gives what the program would see, and the
 * memory line's `sent` shows the replies. Since replies are produced while reading, a test has to
 * read before it looks at them.
 */
#include "platform/pc/line_telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace line {
namespace {

const std::string TN_IAC = "\xff", TN_WILL = "\xfb", TN_WONT = "\xfc", TN_DO = "\xfd", TN_DONT = "\xfe",
                  TN_SB = "\xfa", TN_SE = "\xf0";
// Built by count, because a plain "\0" literal would convert to an empty string.
const std::string OPT_BINARY(1, '\0'), OPT_ECHO = "\x01", OPT_SGA = "\x03", OPT_TTYPE = "\x18",
                  OPT_NAWS = "\x1f";

// A telnet line over a scripted one: what the program reads, and what the
// line sent on its own.
struct TelnetOverMemory {
  // The telnet line owns the memory line, so `memory` stays valid just as long as `telnet` does.
  explicit TelnetOverMemory(bool offer) {
    auto owned = std::make_unique<MemoryLine>();
    memory = owned.get();
    telnet = telnet_line(std::move(owned), offer);
  }
  std::string read_all() {
    std::string got;
    for (int c; (c = telnet->receive()) >= 0;) got.push_back(char(c));
    return got;
  }
  MemoryLine* memory;
  std::unique_ptr<Line> telnet;
};

TEST(TelnetLine, AnswersAndReads) {
  struct Case {
    const char* name;
    std::string from_caller;
    std::string read;     // what reaches the UART
    std::string answers;  // what the line sends back by itself
  };
  // In the CR case the byte after a CR is dropped only if it is NUL or LF, so "\r\r" stays two
  // CRs. In the subnegotiation case the doubled 0xFF does not end the block; only IAC SE does, and
  // reading resumes at "b".
  const Case cases[] = {
      {"plain bytes", "abc", "abc", ""},
      {"doubled 0xFF is one data byte", "a" + TN_IAC + TN_IAC + "b", "a\xff" "b", ""},
      {"CR NUL and CR LF read as CR", std::string("x\r\0y\r\nz\r\rw", 10), "x\ry\rz\r\rw", ""},
      {"agrees to perform binary, echo and suppress-go-ahead",
       TN_IAC + TN_DO + OPT_BINARY + TN_IAC + TN_DO + OPT_ECHO + TN_IAC + TN_DO + OPT_SGA, "",
       TN_IAC + TN_WILL + OPT_BINARY + TN_IAC + TN_WILL + OPT_ECHO + TN_IAC + TN_WILL + OPT_SGA},
      // Both ends echoing would bounce every character between them.
      {"lets the caller do binary and suppress-go-ahead, not echo",
       TN_IAC + TN_WILL + OPT_BINARY + TN_IAC + TN_WILL + OPT_SGA + TN_IAC + TN_WILL + OPT_ECHO, "",
       TN_IAC + TN_DO + OPT_BINARY + TN_IAC + TN_DO + OPT_SGA + TN_IAC + TN_DONT + OPT_ECHO},
      {"refuses the rest", TN_IAC + TN_DO + OPT_TTYPE + TN_IAC + TN_WILL + OPT_NAWS, "",
       TN_IAC + TN_WONT + OPT_TTYPE + TN_IAC + TN_DONT + OPT_NAWS},
      {"answers a request only when it changes something",
       TN_IAC + TN_DO + OPT_BINARY + TN_IAC + TN_DO + OPT_BINARY + TN_IAC + TN_DONT + OPT_ECHO + TN_IAC + TN_WONT + OPT_SGA, "",
       TN_IAC + TN_WILL + OPT_BINARY},
      {"an option agreed and then withdrawn",
       TN_IAC + TN_DO + OPT_ECHO + TN_IAC + TN_DONT + OPT_ECHO + TN_IAC + TN_DONT + OPT_ECHO + TN_IAC + TN_WILL + OPT_SGA + TN_IAC + TN_WONT +
           OPT_SGA,
       "", TN_IAC + TN_WILL + OPT_ECHO + TN_IAC + TN_WONT + OPT_ECHO + TN_IAC + TN_DO + OPT_SGA + TN_IAC + TN_DONT + OPT_SGA},
      {"subnegotiation skipped whole",
       "a" + TN_IAC + TN_SB + OPT_TTYPE + "\x01" + TN_IAC + TN_IAC + "x" + TN_IAC + TN_SE + "b", "ab", ""},
      {"one-byte commands skipped", "a" + TN_IAC + "\xf1" + TN_IAC + "\xf9" + "b", "ab", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh line for each case, because agreed options are remembered and would silence later
    // answers.
    TelnetOverMemory t(false);
    t.memory->feed(c.from_caller);
    EXPECT_EQ(t.read_all(), c.read);
    EXPECT_EQ(t.memory->sent, c.answers);
  }
}

TEST(TelnetLine, SequenceSplitAcrossPolls) {
  TelnetOverMemory t(false);
  std::string stream = TN_IAC + TN_DO + OPT_ECHO + TN_IAC + TN_SB + OPT_NAWS + TN_IAC + TN_SE + TN_IAC + TN_IAC;
  std::string read;
  // Reading after each single byte makes receive return -1 in the middle of a command, so the
  // parser state has to last from one call to the next.
  for (char c : stream) {
    t.memory->feed(std::string(1, c));
    read += t.read_all();
  }
  EXPECT_EQ(read, "\xff");
  EXPECT_EQ(t.memory->sent, TN_IAC + TN_WILL + OPT_ECHO);
}

TEST(TelnetLine, OffersEchoAndSuppressGoAheadOnlyWhenAsked) {
  TelnetOverMemory quiet(false);
  EXPECT_EQ(quiet.memory->sent, "");

  TelnetOverMemory t(true);
  // The offers go out during construction, before anything is read.
  EXPECT_EQ(t.memory->sent, TN_IAC + TN_WILL + OPT_ECHO + TN_IAC + TN_WILL + OPT_SGA);
  t.memory->sent.clear();
  // Consent to an offer is not answered; a refusal settles it quietly, and
  // a later request is agreed afresh.
  t.memory->feed(TN_IAC + TN_DO + OPT_ECHO + TN_IAC + TN_DONT + OPT_SGA + TN_IAC + TN_DO + OPT_SGA);
  EXPECT_EQ(t.read_all(), "");
  // DO ECHO finds the option already on and DONT SGA turns a pending offer off, both without a
  // reply. The final DO SGA then finds it off and gets the one WILL.
  EXPECT_EQ(t.memory->sent, TN_IAC + TN_WILL + OPT_SGA);
}

TEST(TelnetLine, SendsFFDoubledAndPassesTheRestThrough) {
  TelnetOverMemory t(false);
  // Five bytes become six: only 0xFF is doubled, and the CR goes out with nothing added.
  for (char c : std::string("a\xff\r\0b", 5)) t.telnet->send(uint8_t(c));
  EXPECT_EQ(t.memory->sent, std::string("a\xff\xff\r\0b", 6));
  // Carrier and modem inputs come from the wrapped line, so a change there shows at once.
  t.memory->carrier_on = false;
  EXPECT_FALSE(t.telnet->carrier());
  EXPECT_EQ(t.telnet->modem_inputs() & 0x80, 0);
}

}  // namespace
}  // namespace line
