// The ending signals' handler and everything it runs. The rule here: only async-signal-safe
// calls, only bytes prepared before the handler was installed, and, once the handler has
// begun, no write that can wait longer than its one second. Nothing here holds a signal, so an
// ending signal is answered at every moment: it interrupts a write of the main flow that a
// stopped terminal (Ctrl-S) holds.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "state.h"
#include "terminal.h"
#include "transcript.h"

volatile std::sig_atomic_t shown = shell_screen;
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t resize_asked = 0;

namespace {

// Once an ending signal's handler has begun, the moment (CLOCK_MONOTONIC, in milliseconds)
// after which it writes nothing more: a terminal whose output is stopped cannot hold it for
// ever. 0 in the main flow, where a write waits as long as the terminal takes.
std::int64_t writes_end_at_ms = 0;
constexpr std::int64_t handler_writes_ms = 1000;
// Set once the handler's time is up: a clock that stands still (a frozen test clock) cannot
// make each of its writes wait a second anew.
bool writes_given_up = false;

// Every signal whose default action ends the process, less the real-time ones.
constexpr std::array ending_signals = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGSEGV, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
};

template <typename Visit>
void for_each_ending_signal(Visit visit) {
  for (const int signal_number : ending_signals) {
    visit(signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number);
  }
}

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

void end_by_signal(int signal_number) {
  if (in_foreground()) {
    // Writes that cannot wait: a stopped terminal makes them fail, not block.
    if (output_flags >= 0) {
      fcntl(STDOUT_FILENO, F_SETFL, output_flags | O_NONBLOCK);
    }
    writes_end_at_ms = now_ms() + handler_writes_ms;
    hand_back(signal_number != SIGINT);
    put_back_output_flags();
  }
  // Neither call fails for a signal that has just been delivered, and a handler could not
  // report it if one did. The signal is held while its handler runs: let it through.
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
  // Still here only as the first process of a PID namespace, which the kernel spares a
  // signal's default action: end as the signal would have.
  _exit(128 + signal_number);
}

void note_stop(int /*signal_number*/) {
  stop_asked = 1;
}

void note_resize(int /*signal_number*/) {
  resize_asked = 1;
}

// Installs action for signal_number unless the signal was ignored when the program started.
void unless_ignored(int signal_number, const struct sigaction& action) {
  struct sigaction current = {};
  if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
    sigaction(signal_number, &action, nullptr);
  }
}

// Ctrl-Z's handler, without SA_RESTART: Ctrl-Z interrupts a read, which stops the program and
// reads again.
struct sigaction stop_action() {
  struct sigaction on_stop = {};
  on_stop.sa_handler = note_stop;
  return on_stop;
}

}  // namespace

bool in_foreground() {
  return tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

void write_string(const terminal_string& string) {
  write_to_terminal({string.bytes, string.length});
}

void put_back_output_flags() {
  if (output_flags >= 0) {
    fcntl(STDOUT_FILENO, F_SETFL, output_flags);
  }
}

// Blanks up to the right margin wrap to the next line only from a partial line, and a carriage
// return and clear-to-end then leave the cursor at the start of an empty line (zsh ends a
// command's output so before its prompt). A terminal that does not wrap at the margin gets a
// newline.
void end_partial_line() {
  winsize size{};
  const int width = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0
                        ? size.ws_col
                        : prepared.default_width;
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

void hand_back(bool end_line) {
  const std::sig_atomic_t was = shown;
  if (was == display_screen) {
    // Keys typed during a display are not commands for the shell.
    tcflush(STDOUT_FILENO, TCIFLUSH);
  }
  // Whatever the program was doing to them, the modes it found.
  tcsetattr(STDOUT_FILENO, TCSANOW, &prepared.shell_modes);
  if (was != shell_screen) {
    // A terminal without a screen of its own keeps the program's text in view, and the
    // cursor where the program left it.
    write_string(prepared.leave);
    shown = shell_screen;
    if (prepared.has_own_screen) {
      // Where the terminal switched back, the cursor already stands at a line's start; where
      // it did not (GNU screen without `altscreen on`), it may not.
      end_partial_line();
      write_to_terminal(transcript());
    }
  }
  if (end_line) {
    end_partial_line();
  }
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

void install_signal_policy() {
  struct sigaction policy = {};
  policy.sa_handler = end_by_signal;
  // Every other signal waits for the handler, but those by which the kernel stops a job that
  // touches the terminal from the background.
  sigfillset(&policy.sa_mask);
  sigdelset(&policy.sa_mask, SIGTTOU);
  sigdelset(&policy.sa_mask, SIGTTIN);
  for_each_ending_signal([&](int signal_number) { unless_ignored(signal_number, policy); });
  // Installed before curses starts, it keeps curses from installing its own.
  unless_ignored(SIGTSTP, stop_action());
  // Noted for the main flow, like Ctrl-Z, so that a size curses cannot hold never reaches it.
  struct sigaction on_resize = {};
  on_resize.sa_handler = note_resize;
  sigaction(SIGWINCH, &on_resize, nullptr);
  struct sigaction on_output_from_background = {};
  prepared.background_unstoppable = sigaction(SIGTTOU, nullptr, &on_output_from_background) == 0 &&
                                    on_output_from_background.sa_handler == SIG_IGN;
}

void stop_as_by_default() {
  (void)std::signal(SIGTSTP, SIG_DFL);  // cannot fail for SIGTSTP
  (void)std::raise(SIGTSTP);
  const struct sigaction on_stop = stop_action();
  sigaction(SIGTSTP, &on_stop, nullptr);
}
