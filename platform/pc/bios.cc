// Keyboard and screen on the standard streams. The keyboard buffer is one
// byte of look-ahead over standard input; a terminal there is made raw for
// the run and put back however the program ends.
#include "platform/pc/bios.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace bios {
namespace {

using Clock = std::chrono::steady_clock;
// A keyboard with nothing waiting is asked again at most this often.
constexpr auto kPollInterval = std::chrono::milliseconds(1);

struct termios saved_terminal;
volatile sig_atomic_t terminal_raw = 0;
bool exit_paths_covered = false;

int lookahead = -1;
bool input_ended = false;
Clock::time_point last_empty_poll;

void restore_terminal() {
  if (terminal_raw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_raw = 0;
  }
}

void restore_at_exit() { restore_terminal(); }

void restore_and_reraise(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with its default action once this handler returns
}

void cover_exit_paths() {
  if (exit_paths_covered) return;
  exit_paths_covered = true;
  std::atexit(restore_at_exit);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    // A signal the caller ignores or handles itself is left alone.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
      continue;
    struct sigaction action = {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// Tries to fill the look-ahead byte. `now`: ask the host even if it was
// asked less than a millisecond ago.
void fill(bool now) {
  if (lookahead >= 0 || input_ended) return;
  Clock::time_point t = Clock::now();
  if (!now && t - last_empty_poll < kPollInterval) return;
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0 && (p.revents & POLLNVAL)) {
    input_ended = true;
  } else if (ready > 0) {
    unsigned char c;
    ssize_t n;
    do {
      n = read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
      lookahead = c;
      return;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) input_ended = true;
  }
  last_empty_poll = t;
}

}  // namespace

void keyboard_open() {
  lookahead = -1;
  input_ended = false;
  last_empty_poll = Clock::time_point();
  if (terminal_raw || !isatty(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  cover_exit_paths();
  // Every key as it is typed, unechoed and untranslated (ENTER reads 13).
  // Output processing stays, and so do the interrupt keys, so that the
  // operator can still stop the program; the handlers put the terminal back.
  struct termios raw = saved_terminal;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminal_raw = 0;
}

void keyboard_close() { restore_terminal(); }

bool key_waiting() {
  fill(false);
  return lookahead >= 0;
}

int key_read() {
  fill(true);
  int key = lookahead;
  lookahead = -1;
  return key;
}

void video_putc(char c) {
  // Through stdio, so that it keeps its place among printf output, and out
  // at once, so that a caller watching the screen sees every echo.
  std::fputc(c, stdout);
  std::fflush(stdout);
}

}  // namespace bios
