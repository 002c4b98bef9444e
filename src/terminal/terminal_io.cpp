// The tools that touch the terminal. The rule here: every function is async-signal-safe and
// writes only bytes prepared before any handler was installed, and, once an ending handler has
// begun, no write waits longer than its one second.
#include "terminal_io.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "prepared.h"
#include "window_size.h"

namespace {

// Two copies of the shell's modes: each reading fills the one not in use and then makes it the
// one in use, so that a handler that comes in between still finds the last one whole.
termios shell_modes_copies[2] = {};
volatile std::sig_atomic_t shell_modes_in_use = 0;

// Standard output's file status flags as the program found them, or -1.
int output_flags = -1;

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

}  // namespace

bool in_foreground() {
  return tcgetpgrp(STDOUT_FILENO) == getpgrp();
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

void discard_typed_keys() {
  while (tcflush(STDOUT_FILENO, TCIFLUSH) != 0 && errno == EINTR) {
  }
}

void make_output_blocking() {
  output_flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (output_flags >= 0 && (output_flags & O_NONBLOCK) != 0) {
    fcntl(STDOUT_FILENO, F_SETFL, output_flags & ~O_NONBLOCK);
  }
  // The C library keeps room for 32 such functions; this is the program's only one. An ending
  // handler puts the flags back itself.
  (void)std::atexit(put_back_output_flags);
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
  const int width = noted_width() > 0 ? noted_width() : prepared().default_width;
  if (!prepared().wraps_at_margin || width <= 0) {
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
  for (int left = width - (prepared().wrap_waits ? 0 : 1); left > 0;
       left -= static_cast<int>(chunk)) {
    write_to_terminal(blanks.substr(0, std::min(chunk, static_cast<std::size_t>(left))));
  }
  write_to_terminal("\r");
  write_string(prepared().clear_to_end_of_line);
}
