// The changes of screen mode, in the main flow: curses is started, and its screen entered and
// left for the prompts, only here (job control resizes it; the start check reads the
// description through curses' terminfo calls). The rule here: each change is made as the foreground
// job, and `shown` says a screen is shown from before the first byte that enters it until after the
// last byte that leaves it, so that an ending signal at any moment between leaves the terminal as
// the program found it.
#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hand_back.h"
#include "job_control.h"
#include "start_check.h"
#include "state.h"
#include "terminal.h"
#include "transcript.h"

namespace {

// Ends the process with status 1 and the program's own line, the terminal left as it was.
[[noreturn]] void end_without_display(const char* why) {
  shown = shell_screen;
  std::fprintf(stderr, "salary-ticker: cannot start the display: %s\n", why);
  std::exit(EXIT_FAILURE);
}

// initscr as newterm, which it calls: where curses cannot start (no memory for a window this
// size), initscr would end the process with a line of its own, after the answers.
void initialise_screen() {
  winsize size{};
  if (read_window_size(size) && !fits_curses(size.ws_row, size.ws_col)) {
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

void enter_screen_mode() {
  wait_until_foreground();
  shell_modes_in_place = 0;
  hold_continues(true);
  const bool first_entry = stdscr == nullptr;
  if (first_entry) {
    // Leaving screen mode puts the cursor back where it was entered: at a line's start.
    winsize size{};
    (void)read_window_size(size);
    end_partial_line();
    restart_transcript({});
    write_string(prepared.before_enter);
    shown = display_screen;
    initialise_screen();
  } else {
    shown = display_screen;
    follow_window_size();
  }
  cbreak();
  noecho();
  curs_set(0);
  if (first_entry) {
    tcgetattr(STDOUT_FILENO, &prepared.display_modes);
  }
}

void leave_display_for_prompts(std::string_view last_frame) {
  restart_transcript(last_frame);
  wait_until_foreground();
  curs_set(1);
  reset_shell_mode();
  show_on_prompt_screen();
  hold_continues(false);
}

bool give_back_terminal() {
  if (terminal_hung_up()) {
    return false;
  }
  winsize size{};
  (void)read_window_size(size);
  if (shown != shell_screen) {
    wait_until_foreground();
  } else if (!in_foreground()) {
    // A background job's last question stands on the shell's lines: nothing to end there.
    return true;
  }
  leave_program_screen(leaving::to_end);
  // A hang-up during the hand-back cut it short.
  return !terminal_hung_up();
}
