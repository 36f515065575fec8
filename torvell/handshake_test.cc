#include "torvell/handshake.h"

#include <string>

#include "testsupport/driver_fixture.h"
#include "torvell/console.h"

using namespace torvell;

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string kPrompt = HOST_PROMPT;

// The operator's keyboard: keys that appear after a number of looks.
struct Operator {
  std::string keys;
  uint32_t looks = 0;
  uint32_t type_after = 0;
};
Operator g_operator;

int operator_key_waiting() {
  ++g_operator.looks;
  return g_operator.looks > g_operator.type_after && !g_operator.keys.empty();
}

int operator_key_read() {
  int c = static_cast<uint8_t>(g_operator.keys[0]);
  g_operator.keys.erase(0, 1);
  return c;
}

// A caller who reads the whole prompt before typing, and may hang up the
// moment a given byte is echoed back.
class Caller : public line::MemoryLine {
 public:
  void send(uint8_t byte) override {
    MemoryLine::send(byte);
    if (sent == kPrompt) feed(answer);
    if (byte == hang_up_on_echo_of && sent.size() > kPrompt.size()) carrier_on = false;
  }
  std::string answer;
  int hang_up_on_echo_of = -1;
};

template <class L>
class HandshakeOn : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    g_operator = Operator{};
    SET_KEYBOARD(operator_key_waiting, operator_key_read);
    line = start_driver<L>(1, 9600);
  }
  void TearDown() override {
    SET_KEYBOARD(nullptr, nullptr);
    DriverTest::TearDown();
  }

  // Runs the whole handshake; keeps what went to the screen and the waits
  // it made, then lets the last bytes reach the line.
  int run_handshake() {
    clk::reset_wait_counters();
    CaptureStdout();
    int code = HOST_HANDSHAKE(3);
    screen = GetCapturedStdout();
    waits = clk::wait_count();
    waited_ms = clk::waited_ms();
    run_ms(100);
    return code;
  }

  L* line = nullptr;
  std::string screen;
  uint64_t waits = 0, waited_ms = 0;
};

using Handshake = HandshakeOn<line::MemoryLine>;
using CallerHandshake = HandshakeOn<Caller>;

TEST_F(CallerHandshake, CallerAnswers) {
  struct Case {
    const char* name;
    std::string answer;
    std::string after_prompt;
  };
  for (const Case& c : {Case{"carriage return", "\r", "\r\n\n"},
                        // The third alternation ends the wait without line feeds.
                        Case{"space backspace twice", " \b \b", " \b \b"},
                        Case{"backspace space twice", "\b \b ", "\b \b "},
                        Case{"after other characters", "ab c\b \b ", "ab c\b \b "},
                        Case{"return after alternations", " \b\r", " \b\r\n\n"}}) {
    SCOPED_TRACE(c.name);
    line->sent.clear();
    line->answer = c.answer;
    EXPECT_EQ(run_handshake(), 3);
    // Every echo reaches the caller before any line feeds of the answer.
    EXPECT_EQ(line->sent, kPrompt + c.after_prompt);
    EXPECT_EQ(screen, kPrompt + c.after_prompt);
    // The keyboard is looked at only in passes in which nothing came from
    // the line, and the whole answer was there from the first pass.
    EXPECT_EQ(g_operator.looks, 0u);
  }
}

TEST_F(CallerHandshake, SpaceBackspaceSpaceIsNotAnAnswer) {
  line->answer = " \b ";
  g_operator.keys = "\r";
  g_operator.type_after = 100000;
  EXPECT_EQ(run_handshake(), 3);
  // Only the operator's ENTER, much later, ended the wait.
  EXPECT_EQ(line->sent, kPrompt + " \b \n\n");
  EXPECT_GT(g_operator.looks, 100000u);
}

TEST_F(CallerHandshake, CarriageReturnInThePassThatLosesTheCarrier) {
  line->answer = "\r";
  line->hang_up_on_echo_of = '\r';
  EXPECT_EQ(run_handshake(), 1);
  EXPECT_EQ(line->sent.substr(0, kPrompt.size() + 2), kPrompt + "\r\n");
}

TEST_F(Handshake, EnterOnTheLocalKeyboardAnswers) {
  g_operator.keys = "q\r";
  g_operator.type_after = 500;
  EXPECT_EQ(run_handshake(), 3);
  EXPECT_EQ(line->sent, kPrompt + "\n\n");
  EXPECT_EQ(screen, kPrompt + "\n\n");
  EXPECT_TRUE(g_operator.keys.empty());
}

TEST_F(Handshake, OtherLocalKeysAreConsumedAndIgnored) {
  g_operator.keys = "abc";
  HANDSHAKE_STATE state{};
  state.WAITING = 1;
  state.EXIT_CODE = 3;
  for (int i = 0; i < 1000; ++i) HANDSHAKE_PASS(&state);
  EXPECT_EQ(state.WAITING, 1);
  EXPECT_TRUE(g_operator.keys.empty());
  EXPECT_EQ(line->sent, "");
}

TEST_F(Handshake, NoCarrierAtTheStartSendsOneCharacter) {
  line->carrier_on = false;
  run_ms(2);
  EXPECT_EQ(run_handshake(), 1);
  EXPECT_EQ(line->sent, "\r");
  EXPECT_EQ(screen, "\r");
}

TEST_F(Handshake, CarrierLostWhileWaiting) {
  HANDSHAKE_STATE state{};
  state.WAITING = 1;
  state.EXIT_CODE = 3;
  for (int i = 0; i < 300; ++i) HANDSHAKE_PASS(&state);
  ASSERT_EQ(state.WAITING, 1);
  line->carrier_on = false;
  HANDSHAKE_PASS(&state);
  EXPECT_EQ(state.WAITING, 0);
  EXPECT_EQ(state.EXIT_CODE, 1);
}

TEST_F(Handshake, TimesOutInPass5555101After55001Pauses) {
  EXPECT_EQ(run_handshake(), 1);
  // Nothing came from the line, so every pass looked at the keyboard once.
  EXPECT_EQ(g_operator.looks, 5555101u);
  EXPECT_EQ(line->sent, kPrompt + TIMEOUT_TEXT);
  EXPECT_EQ(screen, kPrompt + TIMEOUT_TEXT);
  // The pacing of the prompt and the time-out text, and the wait's pauses.
  const uint64_t paced = kPrompt.size() + std::string(TIMEOUT_TEXT).size();
  EXPECT_EQ(waits, paced + 55001u);
  EXPECT_EQ(waited_ms, paced * 5u + 55001u * 10u);
}

// A caller who keeps typing and never reads: the echoes fill the transmit
// ring, which then stops moving.
class DeafCaller : public line::MemoryLine {
 public:
  // Freed only long after the time-out is due, so that a wait that did not
  // end shows in the times instead of hanging the test.
  bool ready_to_send() override { return clk::now_ms() >= 2000000; }
};

using DeafHandshake = HandshakeOn<DeafCaller>;

TEST_F(DeafHandshake, CallerWhoStopsReadingStillTimesOutOnTime) {
  line->feed(std::string(1000, 'x'));
  EXPECT_EQ(run_handshake(), 1);
  // The prompt and 969 echoes fill what the UART and the ring hold (1025
  // bytes); the other echoes and the time-out text are dropped, the first
  // after a second without movement, the others at once.
  EXPECT_EQ(DRIVER.SOUT_DROPPED, kPrompt.size() + 1000u + 16u - 1025u);
  const uint64_t paced = kPrompt.size() + std::string(TIMEOUT_TEXT).size();
  EXPECT_EQ(waited_ms, paced * 5u + SOUT_STALL_MS + 55001u * 10u);
  EXPECT_EQ(line->sent, "");
}

}  // namespace
