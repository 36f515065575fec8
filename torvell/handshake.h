// The HOST prompt and the wait for the caller's answer.
#pragma once

#include <cstdint>

namespace torvell {

extern const char HOST_PROMPT[];
extern const char TIMEOUT_TEXT[];
extern const char ANSWER_TEXT[];

// The wait is counted in passes: a pause of 10 ms every 101 passes, and a
// time-out after 55001 pauses.
constexpr uint16_t PASSES_PER_PAUSE = 100;
constexpr uint16_t PAUSES_BEFORE_TIMEOUT = 55000;

struct HANDSHAKE_STATE {
  int16_t WAITING;
  uint16_t PASS_COUNTER;
  uint16_t PAUSE_COUNTER;
  uint8_t LAST_CHAR;
  int16_t ALTERNATIONS;
  int16_t EXIT_CODE;
};

// One pass of the wait: time-out count, line or keyboard, carrier.
void handshake_pass(HANDSHAKE_STATE* state);
// Prompts the caller and waits; returns exit_code, or 1 when the carrier
// is lost or the wait times out.
int host_handshake(int exit_code);

}  // namespace torvell
