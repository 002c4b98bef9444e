// Giving the terminal back, every way the program's screen is left: the ending handler, Ctrl-Z
// typed or sent, and the end of input. The rule here: every function is async-signal-safe and
// writes only bytes prepared before any handler was installed, and, once an ending handler has
// begun, no write waits longer than its one second.
#include "hand_back.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "state.h"
#include "terminal.h"
#include "transcript.h"

volatile std::sig_atomic_t shown = shell_screen;
volatile std::sig_atomic_t shell_modes_in_place = 1;
volatile std::sig_atomic_t known_width = 0;

namespace {

// Two copies of the shell's modes: each reading fills the one not in use and then makes it the
// one in use, so that a handler that comes in between still finds the last one whole.
termios shell_modes_copies[2] = {};
volatile std::sig_atomic_t shell_modes_in_use = 0;

// Once an ending signal's handler has begun, the moment (CLOCK_MONOTONIC, in milliseconds)
// after which it writes nothing more: a terminal whose output is stopped cannot hold it for
// ever. 0 in the main flow, where a write waits as long as the terminal takes.
std::int64_t writes_end_at_ms = 0;
constexpr std::int64_t handler_writes_ms = 1000;
// Set once the handler's time is up: a clock that stands still (a frozen test clock) cannot
// make each of its writes wait a second anew.
bool writes_given_up = false;

std::int64_t now_ms() {
  timespec now{};
  // The monotonic clock is always there, and now is in reach: it cannot fail.
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// After a write found the terminal not ready (a non-blocking descriptor): waits until it is,
// or, in the ending handler, until its time is up, after which no write waits again; false
// when the write should give up.
bool wait_until_writable() {
  int wait_ms = -1;
  if (writes_end_at_ms != 0) {
    const std::int64_t left = writes_end_at_ms - now_ms();
    if (left <= 0 || writes_given_up) {
      return false;
    }
    wait_ms = static_cast<int>(left);
  }
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  const int ready = poll(&output, 1, wait_ms);
  if (ready == 0) {
    writes_given_up = true;
  }
  return ready > 0 || (ready < 0 && errno == EINTR);
}

// Keys typed during a display are not commands for the shell, nor answers.
void discard_typed_keys() {
  while (tcflush(STDOUT_FILENO, TCIFLUSH) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool in_foreground() {
  return tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

bool may_change_terminal() {
  return in_foreground() || (prepared.background_unstoppable && shown != shell_screen);
}

bool read_shell_modes() {
  const std::sig_atomic_t spare = 1 - shell_modes_in_use;
  if (tcgetattr(STDOUT_FILENO, &shell_modes_copies[spare]) != 0) {
    return false;
  }
  shell_modes_in_use = spare;
  return true;
}

const termios& shell_modes() {
  return shell_modes_copies[shell_modes_in_use];
}

void set_modes(const termios& modes) {
  while (tcsetattr(STDOUT_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

void put_back_output_flags() {
  if (output_flags >= 0) {
    fcntl(STDOUT_FILENO, F_SETFL, output_flags);
  }
}

void bound_writes() {
  // Writes that cannot wait: a stopped terminal makes them fail, not block.
  if (output_flags >= 0) {
    fcntl(STDOUT_FILENO, F_SETFL, output_flags | O_NONBLOCK);
  }
  writes_end_at_ms = now_ms() + handler_writes_ms;
}

std::size_t write_to_terminal(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written == 0 || (errno != EINTR && (errno != EAGAIN || !wait_until_writable()))) {
      break;
    }
  }
  return done;
}

void write_string(const terminal_string& string) {
  write_to_terminal({string.bytes, string.length});
}

// Blanks up to the right margin wrap to the next line only from a partial line, and a carriage
// return and clear-to-end then leave the cursor at the start of an empty line (zsh ends a
// command's output so before its prompt). A terminal that does not wrap at the margin gets a
// newline.
void end_partial_line() {
  const int width = known_width > 0 ? static_cast<int>(known_width) : prepared.default_width;
  if (!prepared.wraps_at_margin || width <= 0) {
    write_to_terminal("\r\n");
    return;
  }
  constexpr std::size_t chunk = 256;
  constexpr std::string_view blanks =
      "                                                                "
      "                                                                "
      "                                                                "
      "                                                                ";
  static_assert(blanks.size() == chunk);
  for (int left = width - (prepared.wrap_waits ? 0 : 1); left > 0;
       left -= static_cast<int>(chunk)) {
    write_to_terminal(blanks.substr(0, std::min(chunk, static_cast<std::size_t>(left))));
  }
  write_to_terminal("\r");
  write_string(prepared.clear_to_end_of_line);
}

void leave_program_screen(leaving why) {
  const std::sig_atomic_t was = shown;
  if (was == shell_screen) {
    // Stopped at a question, the program has changed nothing.
    if (why == leaving::to_stop) {
      return;
    }
    set_modes(shell_modes());
    if (why == leaving::to_end) {
      end_partial_line();
    }
    return;
  }
  // In the background (SIGTTOU ignored), the shell reads the terminal meanwhile: what is typed
  // is its own, and each change of modes is one it may catch half-way, so there is one.
  const bool foreground = in_foreground();
  if (foreground) {
    // The shell's modes, but a signal key typed from here on discards nothing this writes: with
    // NOFLSH off, the line discipline would drop the bytes the terminal has not yet read.
    termios leaving_modes = shell_modes();
    leaving_modes.c_lflag |= NOFLSH;
    set_modes(leaving_modes);
    if (was == display_screen) {
      discard_typed_keys();
    }
  } else {
    set_modes(shell_modes());
  }
  // A terminal without a screen of its own keeps the program's text in view, and the cursor
  // where the program left it.
  write_string(prepared.leave);
  shown = shell_screen;
  if (why != leaving::to_stop && prepared.has_own_screen) {
    // Where the terminal switched back, the cursor already stands at a line's start; where
    // it did not (GNU screen without `altscreen on`), it may not.
    end_partial_line();
    write_to_terminal(transcript());
  }
  // Some shells write their "Stopped" line where the cursor stands; after SIGINT the shell
  // writes a newline of its own.
  if (why != leaving::to_end_by_sigint) {
    end_partial_line();
  }
  if (foreground) {
    set_modes(shell_modes());
  }
  shell_modes_in_place = 1;
}

void show_on_prompt_screen() {
  set_modes(shell_modes());
  // Once line mode is back, so that none of them is read as a line's end or its content.
  discard_typed_keys();
  // A frame that filled its window may leave the cursor in mid-line.
  end_partial_line();
  shown = prompt_screen;
}
