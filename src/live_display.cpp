#include "live_display.h"

#include <curses.h>
#include <unistd.h>

#include <ctime>

#include "countdown.h"
#include "earnings.h"

namespace {

void enter_screen_mode() {
  // cbreak and noecho below put back the screen modes that a prompt phase since the last
  // live display gave up, so only the very first entry initialises.
  if (stdscr == nullptr) {
    initscr();
    // Until its screen has once been left and resumed, ncurses flushes its output after every
    // cursor movement, which makes each frame a write per row. Leaving and resuming at once,
    // before anything is drawn, makes every frame a single write.
    endwin();
    doupdate();
  }
  cbreak();
  noecho();
  curs_set(0);
}

void draw_totals(const ticker_inputs& inputs, std::time_t now) {
  printw("Earnings since program start: $%.2lf\n",
         earned_between(inputs.rate_per_second, inputs.start_time, now));
  printw("Earnings since target date: $%.2lf\n",
         earned_between(inputs.rate_per_second, inputs.count_from_time, now));
}

// The next prompts are written below the last display, which stays in view; they need the
// shell's line modes and a visible cursor to be read and edited as in the first cycle.
void give_back_line_modes() {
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
