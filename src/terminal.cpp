#include "terminal.h"

#include <curses.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "transcript.h"

namespace {

// What the signal handler needs, filled by check_terminal before any handler is installed and
// never changed after.
struct prepared_terminal {
  // Cursor visible, keypad off, the shell's own screen back: what endwin would write.
  std::array<char, 512> leave_bytes;
  std::size_t leave_length;
  // The description can switch to a screen of the program's own and back (smcup and rmcup),
  // so leaving screen mode shows the shell's screen as it was before the first display.
  bool has_own_screen;
  termios modes;  // before screen mode
};
prepared_terminal prepared{};

// Set once the first display has entered screen mode, which is never left until the end.
volatile std::sig_atomic_t in_screen_mode = 0;
// Whether the cursor stood at the start of a line when the shell's screen was last left, which
// is where leaving screen mode puts it back.
volatile std::sig_atomic_t line_start_on_entry = 0;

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

// Holds every ending signal until release_signals, so that none finds the terminal between
// two states; returns the mask to put back.
sigset_t hold_signals() {
  sigset_t held;
  sigemptyset(&held);
  for_each_ending_signal([&](int signal_number) { sigaddset(&held, signal_number); });
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  return before;
}

// A held signal arrives here, and ends the process.
void release_signals(const sigset_t& before) {
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Only async-signal-safe calls from here to end_by_signal.
void write_to_terminal(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void leave_screen_mode() {
  write_to_terminal(prepared.leave_bytes.data(), prepared.leave_length);
  tcsetattr(STDOUT_FILENO, TCSANOW, &prepared.modes);
}

void end_by_signal(int signal_number) {
  const bool back_at_line_start =
      in_screen_mode != 0 && prepared.has_own_screen && line_start_on_entry != 0;
  if (in_screen_mode != 0) {
    leave_screen_mode();
  }
  if (!back_at_line_start) {
    write_to_terminal("\n", 1);
  }
  // Neither call fails for a signal that has just been delivered, and a handler could not
  // report it if one did. The signal is held while its handler runs: let it through.
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
}

bool has_capability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);  // NOLINT: curses' -1
}

// tputs writes through a function of one character, with no room for a context.
int append_leave_byte(int c) {
  if (prepared.leave_length < prepared.leave_bytes.size()) {
    prepared.leave_bytes[prepared.leave_length++] = static_cast<char>(c);
  }
  return c;
}

void prepare_leave_bytes() {
  prepared.leave_length = 0;
  for (const char* name : {"cnorm", "rmkx", "rmcup"}) {
    if (has_capability(name)) {
      tputs(tigetstr(name), 1, append_leave_byte);
    }
  }
  prepared.has_own_screen = has_capability("rmcup");
}

// curses' resize handler interrupts the read of a waiting prompt, and the reader would take
// the interruption for a refused answer. With SA_RESTART the read just goes on waiting; the
// display's sleep still wakes on a resize, since sleeps are never restarted.
void restart_reads_after_resize() {
  struct sigaction on_resize {};
  if (sigaction(SIGWINCH, nullptr, &on_resize) == 0 && on_resize.sa_handler != SIG_DFL &&
      on_resize.sa_handler != SIG_IGN) {
    on_resize.sa_flags |= SA_RESTART;
    sigaction(SIGWINCH, &on_resize, nullptr);
  }
}

// curses' handler for Ctrl-Z, which leaves the screen, stops the process and, once it is
// continued, enters the screen again; and a handler that calls it.
void (*curses_stop_handler)(int) = nullptr;

void stop_and_resume(int signal_number) {
  curses_stop_handler(signal_number);
  // The screen was entered again where the shell's `fg` left the cursor: at the start of a
  // line of its own, which is where leaving screen mode now puts it back.
  line_start_on_entry = 1;
}

void note_where_resuming_leaves_the_cursor() {
  struct sigaction on_stop {};
  if (sigaction(SIGTSTP, nullptr, &on_stop) != 0 || (on_stop.sa_flags & SA_SIGINFO) != 0 ||
      on_stop.sa_handler == SIG_DFL || on_stop.sa_handler == SIG_IGN) {
    return;
  }
  curses_stop_handler = on_stop.sa_handler;
  on_stop.sa_handler = stop_and_resume;
  sigaction(SIGTSTP, &on_stop, nullptr);
}

void initialise_screen() {
  initscr();
  // Until its screen has once been left and resumed, ncurses flushes its output after every
  // cursor movement, which makes each frame a write per row. Leaving and resuming at once,
  // before anything is drawn, makes every frame a single write.
  endwin();
  doupdate();
  restart_reads_after_resize();
  note_where_resuming_leaves_the_cursor();
}

void add_blanks_to_transcript(int count) {
  for (; count > 0; --count) {
    add_to_transcript(" ");
  }
}

// Adds the screen's text up to the cursor to the transcript: a line a row, without the row's
// trailing blanks, but with those before the cursor on its row.
void transcribe_screen() {
  int cursor_row = 0;
  int cursor_column = 0;
  getyx(stdscr, cursor_row, cursor_column);
  std::array<char, 256> cells{};
  for (int r = 0; r <= cursor_row; ++r) {
    const int end = r < cursor_row ? COLS : cursor_column;
    // Blanks are added only once text follows them on the row.
    int blanks = 0;
    for (int c = 0; c < end;) {
      const int wanted = std::min(end - c, static_cast<int>(cells.size()) - 1);
      const int length = mvwinnstr(stdscr, r, c, cells.data(), wanted);
      if (length <= 0) {
        break;
      }
      const std::string_view chunk(cells.data(), static_cast<std::size_t>(length));
      const std::size_t text_end = chunk.find_last_not_of(' ') + 1;  // 0 when all blank
      if (text_end > 0) {
        add_blanks_to_transcript(blanks);
        add_to_transcript({chunk.data(), text_end});
        blanks = 0;
      }
      blanks += length - static_cast<int>(text_end);
      c += length;
    }
    if (r < cursor_row) {
      add_to_transcript("\n");
    } else {
      add_blanks_to_transcript(blanks);
    }
  }
  wmove(stdscr, cursor_row, cursor_column);
}

// A refusal naming the terminal type, which may be long: what does not fit is cut.
std::array<char, 512> refusal_message;
const char* refusal(const char* format, const char* term) {
  // What it returns is what it wrote, however much that was.
  (void)std::snprintf(refusal_message.data(), refusal_message.size(), format, term);
  return refusal_message.data();
}

bool terminal_hung_up() {
  pollfd terminal{STDOUT_FILENO, 0, 0};
  return poll(&terminal, 1, 0) == 1 && (terminal.revents & POLLHUP) != 0;
}

}  // namespace

const char* check_terminal() {
  if (isatty(STDOUT_FILENO) == 0) {
    return "standard output is not a terminal; run salary-ticker with its output on a "
           "terminal, not a file or a pipe";
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set; set it to this terminal's type, for example TERM=xterm-256color";
  }
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    if (error < 0) {
      return refusal(
          "cannot find the terminal database to look up TERM=%s; install the "
          "package ncurses-base",
          term);
    }
    return refusal(
        "the terminal type '%s' (TERM) is unknown to the terminal database; set TERM "
        "to this terminal's type, for example TERM=xterm-256color",
        term);
  }
  const bool can_draw = has_capability("clear") && has_capability("cup");
  prepare_leave_bytes();
  del_curterm(cur_term);
  if (!can_draw) {
    return refusal(
        "the terminal type '%s' (TERM) cannot clear the screen and move the cursor, "
        "which the display needs; run salary-ticker on a terminal that can, such as "
        "xterm",
        term);
  }
  if (tcgetattr(STDOUT_FILENO, &prepared.modes) != 0) {
    return "cannot read the terminal's modes; run salary-ticker on a terminal";
  }
  return "";
}

void install_signal_policy() {
  struct sigaction policy {};
  policy.sa_handler = end_by_signal;
  sigfillset(&policy.sa_mask);
  for_each_ending_signal([&](int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaction(signal_number, &policy, nullptr);
    }
  });
}

void enter_screen_mode() {
  const sigset_t before = hold_signals();
  const bool first_entry = stdscr == nullptr;
  if (first_entry) {
    initialise_screen();
  } else {
    // Stopped (Ctrl-Z) at a prompt, curses' handler keeps the prompt's line modes as its
    // program modes, and cbreak alone would build on them; so put back the modes of the
    // first display first.
    resetty();
    def_prog_mode();
  }
  cbreak();
  noecho();
  curs_set(0);
  if (first_entry) {
    savetty();
    line_start_on_entry = transcript_at_line_start() ? 1 : 0;
    in_screen_mode = 1;
  }
  release_signals(before);
}

void leave_display_for_prompts() {
  // No input is read during a display: keys typed then are not answers to the next prompts.
  flushinp();
  curs_set(1);
  reset_shell_mode();
  restart_transcript();
  transcribe_screen();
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
  if (in_screen_mode != 0) {
    leave_screen_mode();
    if (prepared.has_own_screen) {
      if (line_start_on_entry == 0) {
        write_to_terminal("\n", 1);
      }
      const std::string_view shown = transcript();
      write_to_terminal(shown.data(), shown.size());
    }
    in_screen_mode = 0;
  }
  if (!transcript_at_line_start()) {
    write_to_terminal("\n", 1);
  }
  release_signals(before);
  return true;
}
