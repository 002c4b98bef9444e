#include "live_display.h"

#include <curses.h>
#include <unistd.h>

#include <ctime>

#include "countdown.h"
#include "earnings.h"
#include "terminal.h"

namespace {

void draw_totals(const ticker_inputs& inputs, std::time_t now) {
  printw("Earnings since program start: $%.2lf\n",
         earned_between(inputs.rate_per_second, inputs.start_time, now));
  printw("Earnings since target date: $%.2lf\n",
         earned_between(inputs.rate_per_second, inputs.count_from_time, now));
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
      leave_display_for_prompts();
      return;
    }
    wrefresh(stdscr);
    end_if_terminal_lost();
    sleep(1);
  }
}
