// The screen's states and the five transitions between them. The rule here: `shown` says a
// screen is shown from before the first byte that enters it until after the last byte that
// leaves it, and `modes_in_place` says the shell's modes are in place only from after the last
// step that gives them back until before the first step that changes them, so that a handler
// that comes between any two steps finds both true: an ending signal leaves the terminal as the
// program found it, and a continue never takes another mode for the shell's. Curses is started,
// and its screen entered and left, only here (job control resizes it; the start check reads the
// description through curses' terminfo calls).
#include "screen_state.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prepared.h"
#include "terminal_io.h"
#include "transcript.h"
#include "window_size.h"

namespace {

volatile std::sig_atomic_t shown = shell_screen;
volatile std::sig_atomic_t modes_in_place = 1;
// The first display's modes, which every later one and every return after a stop takes.
termios display_modes{};

// initscr as newterm, which it calls: where curses cannot start (no memory for a window this
// size), initscr would end the process with a line of its own, after the answers.
void start_curses() {
  winsize size{};
  if (note_window_size(size) && !fits_curses(size.ws_row, size.ws_col)) {
    end_without_display("the window is wider or taller than curses can draw, 32767");
  }
  errno = 0;
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    end_without_display(errno != 0 ? std::strerror(errno) : "curses cannot start on it");
  }
  // Until its screen has once been left and resumed, ncurses flushes its output after every
  // cursor movement, which makes each frame a write per row. Leaving and resuming at once,
  // before anything is drawn, makes every frame a single write.
  endwin();
  doupdate();
}

}  // namespace

shown_screen screen_shown() {
  return static_cast<shown_screen>(shown);
}

bool shell_modes_in_place() {
  return modes_in_place != 0;
}

bool may_change_terminal() {
  return in_foreground() || (prepared().background_unstoppable && shown != shell_screen);
}

void show_display() {
  modes_in_place = 0;
  const bool first_entry = stdscr == nullptr;
  if (first_entry) {
    // Leaving screen mode puts the cursor back where it was entered: at a line's start.
    note_window_width();
    end_partial_line();
    restart_transcript({});
    write_string(prepared().before_enter);
    shown = display_screen;
    start_curses();
  } else {
    shown = display_screen;
  }
  cbreak();
  noecho();
  curs_set(0);
  // Only a terminal that is gone cannot give its modes; zeroed modes would turn Ctrl-C off on
  // the return after a stop.
  if (first_entry && tcgetattr(STDOUT_FILENO, &display_modes) != 0) {
    std::exit(EXIT_FAILURE);
  }
}

void show_prompts_after_display() {
  curs_set(1);
  set_modes(shell_modes());
  // Once line mode is back, so that none of them is read as a line's end or its content.
  discard_typed_keys();
  // A frame that filled its window may leave the cursor in mid-line.
  end_partial_line();
  shown = prompt_screen;
}

void leave_for_shell(leaving why) {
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
  write_string(prepared().leave);
  shown = shell_screen;
  if (why != leaving::to_stop && prepared().has_own_screen) {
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
  modes_in_place = 1;
}

void show_again(shown_screen was) {
  modes_in_place = 0;
  set_modes(was == display_screen ? display_modes : shell_modes());
  write_string(prepared().before_enter);
  shown = was;
  write_string(prepared().enter);
  if (was == display_screen) {
    write_string(prepared().hide_cursor);
  } else {
    write_string(prepared().clear);
    write_to_terminal(transcript());
  }
}

void end_without_display(const char* why) {
  shown = shell_screen;
  std::fprintf(stderr, "salary-ticker: cannot start the display: %s\n", why);
  std::exit(EXIT_FAILURE);
}
