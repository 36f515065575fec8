#include "torvell/handshake.h"

#include "platform/clock.h"
#include "torvell/console.h"
#include "torvell/driver.h"
#include "torvell/explain.h"

namespace torvell {

const char HOST_PROMPT[] = "\r\n\nThe HOST is ready.   Press ENTER when you are ready: ";
const char TIMEOUT_TEXT[] = "\r\n\nTimeout...\r\n\n";
const char ANSWER_TEXT[] = "\n\n";

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t SPACE = 0x20;
constexpr uint8_t BACKSPACE = 0x08;
constexpr int ENTER = 13;

}  // namespace

void handshake_pass(HANDSHAKE_STATE* state) {
  if (++state->PASS_COUNTER > PASSES_PER_PAUSE) {
    state->PASS_COUNTER = 0;
    if (++state->PAUSE_COUNTER > PAUSES_BEFORE_TIMEOUT) {
      SEND_STR(TIMEOUT_TEXT);
      state->WAITING = 0;
      state->EXIT_CODE = 1;
    }
    clk::delay_ms(10);
  }

  if (const char* in = INCOM()) {
    uint8_t ch = static_cast<uint8_t>(in[0]);
    // The echo goes out at once, unpaced, ahead of any answer text.
    STORE_SOUT_BUFFER(ch);
    console_putc(static_cast<char>(ch));
    if (ch == CR) {
      SEND_STR(ANSWER_TEXT);
      state->WAITING = 0;
    } else if ((ch == SPACE && state->LAST_CHAR == BACKSPACE) ||
               (ch == BACKSPACE && state->LAST_CHAR == SPACE)) {
      // A terminal that cannot send a carriage return answers by rubbing
      // out a space three times over.
      if (state->ALTERNATIONS > 1) state->WAITING = 0;
      ++state->ALTERNATIONS;
    }
    state->LAST_CHAR = ch;
  } else if (KEYTEST() != 0 && KEYREAD() == ENTER) {
    SEND_STR(ANSWER_TEXT);
    state->WAITING = 0;
  }

  ISCARRIER();
  if (DRIVER.CARRIER_FLAG == 0) {
    state->WAITING = 0;
    state->EXIT_CODE = 1;
  }
}

int host_handshake(int exit_code) {
  HANDSHAKE_STATE state{};
  state.EXIT_CODE = static_cast<int16_t>(exit_code);
  state.WAITING = static_cast<int16_t>(ISCARRIER());
  if (state.WAITING == 0) state.EXIT_CODE = 1;
  // Sent even without carrier: SEND_STR then stops after one character.
  SEND_STR(HOST_PROMPT);
  while (state.WAITING != 0) handshake_pass(&state);
  if (state.EXIT_CODE == 1 && DRIVER.CARRIER_FLAG == 0)
    note("carrier lost at the HOST prompt: the caller is gone");
  else if (state.EXIT_CODE == 1)
    note("no answer at the HOST prompt: timed out");
  return state.EXIT_CODE;
}

}  // namespace torvell
