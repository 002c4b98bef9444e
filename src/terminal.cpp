#include "terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <utility>

#include "held_signals.h"
#include "terminal_refusal.h"
#include "transcript.h"

namespace {

// What the terminal shows, and in which modes.
enum shown_screen : std::sig_atomic_t {
  shell_screen,    // the shell's screen and modes: before the first display, and when stopped
  display_screen,  // the display, in its modes
  prompt_screen,   // the program's screen in the shell's line modes, for the prompts
};
volatile std::sig_atomic_t shown = shell_screen;
// Set by Ctrl-Z and by a resize, for respond_to_signals.
volatile std::sig_atomic_t stop_asked = 0;
volatile std::sig_atomic_t resize_asked = 0;

// Standard output's file status flags as the program found them. Its open file is the shell's
// too: a flag the program changes is put back before it ends.
int output_flags = -1;
// Once an ending signal's handler has begun, the moment (CLOCK_MONOTONIC, in milliseconds)
// after which it writes nothing more: a terminal whose output is stopped (Ctrl-S) cannot hold
// it for ever. 0 in the main flow, where a write waits as long as the terminal takes.
std::int64_t writes_end_at_ms = 0;
constexpr std::int64_t handler_writes_ms = 1000;

// A capability's bytes as tputs writes them, padding included.
struct terminal_string {
  const char* bytes;
  std::size_t length;
};

// What the handlers need, filled by check_terminal before any handler is installed.
struct prepared_terminal {
  terminal_string leave;        // cnorm, rmkx, rmcup: cursor visible, keypad off, shell's screen
  terminal_string enter;        // smcup: the program's own screen again after Ctrl-Z
  terminal_string hide_cursor;  // civis
  terminal_string clear;        // clear
  terminal_string clear_to_end_of_line;  // el
  // The description can switch to a screen of the program's own and back (rmcup), so leaving
  // screen mode shows the shell's screen as it was before the first display.
  bool has_own_screen;
  bool wraps_at_margin;   // am
  bool wrap_waits;        // xenl: a character in the last column leaves the cursor there
  int default_width;      // cols: the width when the window's size is unknown
  termios shell_modes;    // before screen mode
  termios display_modes;  // those of the first display
};
prepared_terminal prepared{};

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

// Only async-signal-safe calls from here to end_by_signal.
void write_string(const terminal_string& string) {
  write_to_terminal({string.bytes, string.length});
}

// Whether the program's process group owns the terminal, its controlling one.
bool in_foreground() {
  return tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

std::int64_t now_ms() {
  timespec now{};
  // The monotonic clock is always there, and now is in reach: it cannot fail.
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// After a write found the terminal not ready (a non-blocking descriptor): waits until it is,
// or, in the ending handler, until its time is up; false when the write should give up.
bool wait_until_writable() {
  int wait_ms = -1;
  if (writes_end_at_ms != 0) {
    const std::int64_t left = writes_end_at_ms - now_ms();
    if (left <= 0) {
      return false;
    }
    wait_ms = static_cast<int>(left);
  }
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  const int ready = poll(&output, 1, wait_ms);
  return ready > 0 || (ready < 0 && errno == EINTR);
}

void put_back_output_flags() {
  if (output_flags >= 0) {
    fcntl(STDOUT_FILENO, F_SETFL, output_flags);
  }
}

// Ends the line the cursor stands on, and does nothing when it stands at a line's start, with
// no need to know which: blanks up to the right margin wrap to the next line only from a
// partial line, and a carriage return and clear-to-end then leave the cursor at the start of
// an empty line (zsh ends a command's output so before its prompt). A terminal that does not
// wrap at the margin gets a newline.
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

// From the display or the prompts to the shell's modes and screen, where Ctrl-Z and the end
// both start. A terminal without a screen of its own keeps the program's text in view, and the
// cursor where the program left it.
void leave_program_screen() {
  write_string(prepared.leave);
  tcsetattr(STDOUT_FILENO, TCSANOW, &prepared.shell_modes);
  shown = shell_screen;
}

// What the end of input and the ending signals leave: the shell's screen, with what the
// program showed since its last display written again on it.
void hand_back(bool end_line) {
  const std::sig_atomic_t was = shown;
  if (was == display_screen) {
    // Keys typed during a display are not commands for the shell.
    tcflush(STDOUT_FILENO, TCIFLUSH);
  }
  if (was != shell_screen) {
    leave_program_screen();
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

// curses keeps a window's rows and columns in shorts.
bool fits_curses(long height, long width) {
  return height <= SHRT_MAX && width <= SHRT_MAX;
}

// tigetstr returns (char *)-1 for a name that is not a string capability.
bool has_capability(const char* name) {
  const char* value = tigetstr(name);
  // cppcheck-suppress intToPointerCast ; curses' own marker, compared, never read through
  return value != nullptr && value != reinterpret_cast<const char*>(-1);  // NOLINT: curses' -1
}

// tputs writes through a function of one character, with no room for a context: the strings
// are put in one block, sized by a first pass that only counts.
char* strings_block = nullptr;
std::size_t strings_length = 0;

int put_string_byte(int c) {
  if (strings_block != nullptr) {
    strings_block[strings_length] = static_cast<char>(c);
  }
  ++strings_length;
  return c;
}

terminal_string put_capabilities(std::initializer_list<const char*> names) {
  const std::size_t start = strings_length;
  for (const char* name : names) {
    if (has_capability(name)) {
      tputs(tigetstr(name), 1, put_string_byte);
    }
  }
  return {strings_block == nullptr ? nullptr : strings_block + start, strings_length - start};
}

// Keeps the strings the handlers write, however long the description makes them; false when
// there is no memory for them.
bool prepare_strings() {
  for (;;) {
    strings_length = 0;
    prepared.leave = put_capabilities({"cnorm", "rmkx", "rmcup"});
    prepared.enter = put_capabilities({"smcup"});
    prepared.hide_cursor = put_capabilities({"civis"});
    prepared.clear = put_capabilities({"clear"});
    prepared.clear_to_end_of_line = put_capabilities({"el"});
    if (strings_block != nullptr) {
      break;
    }
    // Kept for the life of the process.
    strings_block = static_cast<char*>(std::malloc(std::max<std::size_t>(strings_length, 1)));
    if (strings_block == nullptr) {
      return false;
    }
  }
  prepared.has_own_screen = has_capability("rmcup");
  prepared.wraps_at_margin = tigetflag("am") > 0;
  prepared.wrap_waits = tigetflag("xenl") > 0;
  prepared.default_width = tigetnum("cols");
  return true;
}

// Ends the process with status 1 and the program's own line, the terminal left as it was.
[[noreturn]] void end_without_display(const char* why) {
  std::fprintf(stderr, "salary-ticker: cannot start the display: %s\n", why);
  std::exit(EXIT_FAILURE);
}

// initscr as newterm, which it calls: where curses cannot start (no memory for a window this
// size), initscr would end the process with a line of its own, after the answers.
void initialise_screen() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && !fits_curses(size.ws_row, size.ws_col)) {
    end_without_display("the window is wider or taller than curses can draw, 32767");
  }
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    end_without_display(std::strerror(errno));
  }
  // Until its screen has once been left and resumed, ncurses flushes its output after every
  // cursor movement, which makes each frame a write per row. Leaving and resuming at once,
  // before anything is drawn, makes every frame a single write.
  endwin();
  doupdate();
}

// Resizes curses' screen to the window's, which its next frame repaints; a size that curses
// cannot hold keeps the last one it could.
void follow_window_size() {
  resize_asked = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      fits_curses(size.ws_row, size.ws_col) &&
      (std::cmp_not_equal(size.ws_row, LINES) || std::cmp_not_equal(size.ws_col, COLS))) {
    resizeterm(size.ws_row, size.ws_col);
  }
}

// Stops the process as Ctrl-Z's default does, until the shell's fg or bg continues it.
void stop_as_by_default() {
  (void)std::signal(SIGTSTP, SIG_DFL);  // cannot fail for SIGTSTP
  (void)std::raise(SIGTSTP);
  (void)std::signal(SIGTSTP, note_stop);
}

// A number of rows or columns given in the environment (LINES, COLUMNS), which curses takes
// over the window's own; 0 when none is given.
long size_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return 0;
  }
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return *end == '\0' && number > 0 ? number : 0;
}

// Whether curses can hold the size it will take: LINES and COLUMNS if given, else the window's.
bool size_fits_curses() {
  winsize size{};
  const bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
  const long height = size_from_environment("LINES");
  const long width = size_from_environment("COLUMNS");
  const long window_height = known ? size.ws_row : 0;
  const long window_width = known ? size.ws_col : 0;
  return fits_curses(height > 0 ? height : window_height, width > 0 ? width : window_width);
}

bool terminal_hung_up() {
  pollfd terminal{STDOUT_FILENO, 0, 0};
  return poll(&terminal, 1, 0) == 1 && (terminal.revents & POLLHUP) != 0;
}

}  // namespace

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

const char* check_terminal() {
  if (isatty(STDOUT_FILENO) == 0) {
    return "standard output is not a terminal; run salary-ticker with its output on a "
           "terminal, not a file or a pipe";
  }
  if (tcgetpgrp(STDOUT_FILENO) < 0) {
    return "standard output's terminal is not this program's controlling terminal, so Ctrl-C "
           "there could not end it; run salary-ticker from that terminal's own shell";
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set; set it to this terminal's type, for example TERM=xterm-256color";
  }
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    return term_refusal(term, error);
  }
  const bool can_draw = has_capability("clear") && has_capability("cup");
  const bool prepared_strings = prepare_strings();
  del_curterm(cur_term);
  if (!can_draw) {
    return drawing_refusal(term);
  }
  if (!prepared_strings) {
    return "not enough memory for the terminal's description";
  }
  if (!size_fits_curses()) {
    return "the window, or LINES or COLUMNS, is more than 32767 rows or columns, larger than "
           "curses can draw; make it smaller";
  }
  if (tcgetattr(STDOUT_FILENO, &prepared.shell_modes) != 0) {
    return "cannot read the terminal's modes; run salary-ticker on a terminal";
  }
  // A non-blocking terminal, which a parent may leave behind, would make curses spin on its
  // writes: the program waits for its terminal instead, and puts the flag back however it
  // exits (an ending signal's handler does so itself).
  output_flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (output_flags >= 0 && (output_flags & O_NONBLOCK) != 0) {
    fcntl(STDOUT_FILENO, F_SETFL, output_flags & ~O_NONBLOCK);
  }
  // The C library keeps room for 32 such functions; this is the program's only one.
  (void)std::atexit(put_back_output_flags);
  return "";
}

void install_signal_policy() {
  struct sigaction policy = {};
  policy.sa_handler = end_by_signal;
  sigfillset(&policy.sa_mask);
  const auto unless_ignored = [](int signal_number, const struct sigaction& action) {
    struct sigaction current = {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaction(signal_number, &action, nullptr);
    }
  };
  for_each_ending_signal([&](int signal_number) { unless_ignored(signal_number, policy); });
  // Without SA_RESTART: Ctrl-Z interrupts a read, which stops the program and reads again.
  // Installed before curses starts, it keeps curses from installing its own.
  struct sigaction on_stop = {};
  on_stop.sa_handler = note_stop;
  unless_ignored(SIGTSTP, on_stop);
  // Noted for the main flow, like Ctrl-Z, so that a size curses cannot hold never reaches it.
  struct sigaction on_resize = {};
  on_resize.sa_handler = note_resize;
  sigaction(SIGWINCH, &on_resize, nullptr);
}

void enter_screen_mode() {
  const sigset_t before = hold_signals();
  const bool first_entry = stdscr == nullptr;
  if (first_entry) {
    // Leaving screen mode puts the cursor back where it was entered: at a line's start.
    end_partial_line();
    restart_transcript({});
    initialise_screen();
  } else {
    follow_window_size();
  }
  cbreak();
  noecho();
  curs_set(0);
  if (first_entry) {
    tcgetattr(STDOUT_FILENO, &prepared.display_modes);
  }
  shown = display_screen;
  release_signals(before);
}

void leave_display_for_prompts(std::string_view last_frame) {
  const sigset_t before = hold_signals();
  curs_set(1);
  reset_shell_mode();
  // Once line mode is back, so that none of them is read as a line's end or its content.
  tcflush(STDOUT_FILENO, TCIFLUSH);
  // A frame that filled its window may leave the cursor in mid-line.
  end_partial_line();
  restart_transcript(last_frame);
  shown = prompt_screen;
  release_signals(before);
}

void respond_to_signals() {
  // Between displays, the next one takes the window's size as it starts.
  if (resize_asked != 0) {
    if (shown == display_screen) {
      follow_window_size();
    } else {
      resize_asked = 0;
    }
  }
  if (stop_asked == 0) {
    return;
  }
  stop_asked = 0;
  sigset_t before = hold_signals();
  const std::sig_atomic_t was = shown;
  if (was != shell_screen) {
    leave_program_screen();
    // Some shells write their "Stopped" line where the cursor stands.
    end_partial_line();
  }
  release_signals(before);
  stop_as_by_default();
  if (was == shell_screen) {
    return;
  }
  // Continued. In the background the kernel stops the program here again (SIGTTOU) until the
  // shell's fg gives it the terminal, so it never draws over the shell's lines.
  tcsetattr(STDOUT_FILENO, TCSANOW,
            was == display_screen ? &prepared.display_modes : &prepared.shell_modes);
  before = hold_signals();
  write_string(prepared.enter);
  if (was == display_screen) {
    write_string(prepared.hide_cursor);
    follow_window_size();
  } else {
    write_string(prepared.clear);
    write_to_terminal(transcript());
  }
  shown = was;
  release_signals(before);
}

void wait_for_input() {
  sigset_t noted;
  sigemptyset(&noted);
  sigaddset(&noted, SIGTSTP);
  sigaddset(&noted, SIGWINCH);
  for (;;) {
    respond_to_signals();
    // Held from the check to the wait, which lets them in: none is left unanswered.
    sigset_t waiting_mask;
    sigprocmask(SIG_BLOCK, &noted, &waiting_mask);
    std::array<pollfd, 2> ready = {{{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}}};
    const bool noted_since = stop_asked != 0 || resize_asked != 0;
    const int count = noted_since ? 0 : ppoll(ready.data(), ready.size(), nullptr, &waiting_mask);
    sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);
    if (noted_since || (count < 0 && errno == EINTR)) {
      continue;
    }
    // The terminal hung up while standard input, a pipe or a file, may still have more.
    if ((ready[1].revents & POLLHUP) != 0) {
      std::exit(EXIT_FAILURE);
    }
    // Readable, ended or broken: the read says which.
    return;
  }
}

void end_if_terminal_lost() {
  if (terminal_hung_up()) {
    std::exit(EXIT_FAILURE);
  }
}

bool give_back_terminal() {
  if (terminal_hung_up()) {
    return false;
  }
  const sigset_t before = hold_signals();
  hand_back(true);
  release_signals(before);
  return true;
}
