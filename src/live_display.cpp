#include "live_display.h"

#include <curses.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "countdown.h"
#include "earnings.h"

namespace {

// What curses does for SIGINT, for the signals it leaves alone that also end the program: give
// the terminal back (modes, cursor, the shell's own screen), then end by the same signal, so
// the exit status and any core dump are the signal's.
void give_back_terminal_and_end(int signal_number) {
  endwin();
  // Neither call fails for a signal that has just been delivered, and a handler could not
  // report it if one did.
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
}

// Like curses, only where nobody has chosen otherwise: under nohup SIGHUP stays ignored.
void end_cleanly_on(int signal_number) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction cleanly {};
  cleanly.sa_handler = give_back_terminal_and_end;
  sigemptyset(&cleanly.sa_mask);
  cleanly.sa_flags = SA_RESTART;
  sigaction(signal_number, &cleanly, nullptr);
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

void initialise_screen() {
  initscr();
  // Until its screen has once been left and resumed, ncurses flushes its output after every
  // cursor movement, which makes each frame a write per row. Leaving and resuming at once,
  // before anything is drawn, makes every frame a single write.
  endwin();
  doupdate();
  restart_reads_after_resize();
  end_cleanly_on(SIGQUIT);
  end_cleanly_on(SIGHUP);
}

void enter_screen_mode() {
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
  }
}

void draw_totals(const ticker_inputs& inputs, std::time_t now) {
  printw("Earnings since program start: $%.2lf\n",
         earned_between(inputs.rate_per_second, inputs.start_time, now));
  printw("Earnings since target date: $%.2lf\n",
         earned_between(inputs.rate_per_second, inputs.count_from_time, now));
}

// The next prompts are written below the last display, which stays in view; they need the
// shell's line modes and a visible cursor to be read and edited as in the first cycle. No
// input is read during a display: keys typed then are not answers to the next prompts.
void give_back_line_modes() {
  flushinp();
  curs_set(1);
  reset_shell_mode();
}

}  // namespace

void run_live_display(const ticker_inputs& inputs) {
  enter_screen_mode();
  for (;;) {
    const std::time_t now = std::time(nullptr);
    // wclear, not werase: the next refresh clears the terminal and repaints it whole.
    wclear(stdscr);
    draw_totals(inputs, now);
    if (show_countdown(now, inputs.retire_time)) {
      give_back_line_modes();
      return;
    }
    wrefresh(stdscr);
    sleep(1);
  }
}

void leave_screen_mode() {
  if (stdscr != nullptr) {
    endwin();
  }
}
