#include "live_display.h"

#include <curses.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "countdown.h"
#include "earnings.h"
#include "terminal.h"

namespace {

constexpr const char* since_start_row = "Earnings since program start: $%.2lf\n";
constexpr const char* since_count_from_row = "Earnings since target date: $%.2lf\n";

struct frame_totals {
  double since_start;
  double since_count_from;
};

frame_totals totals_at(const ticker_inputs& inputs, std::time_t now) {
  return {earned_between(inputs.rate_per_second, inputs.start_time, now),
          earned_between(inputs.rate_per_second, inputs.count_from_time, now)};
}

void draw_totals(const frame_totals& totals) {
  printw(since_start_row, totals.since_start);
  printw(since_count_from_row, totals.since_count_from);
}

// Room for the passed frame: two totals of at most 309 digits each, and the words.
using frame_text = std::array<char, 1024>;

// The passed frame's text as it was drawn, a line a row, whatever width the window wrapped
// it at.
std::string_view passed_frame(const frame_totals& totals, frame_text& text) {
  // The room always holds it, so no call is cut short and every count is that of its bytes.
  const auto written = [&](std::size_t at, int count) {
    return at + static_cast<std::size_t>(count);
  };
  std::size_t length =
      written(0, std::snprintf(text.data(), text.size(), since_start_row, totals.since_start));
  length = written(length, std::snprintf(text.data() + length, text.size() - length,
                                         since_count_from_row, totals.since_count_from));
  length = written(length,
                   std::snprintf(text.data() + length, text.size() - length, "%s", passed_message));
  return {text.data(), length};
}

}  // namespace

void run_live_display(const ticker_inputs& inputs) {
  enter_screen_mode();
  for (;;) {
    const std::time_t now = std::time(nullptr);
    const frame_totals totals = totals_at(inputs, now);
    // wclear, not werase: the next refresh clears the terminal and repaints it whole.
    wclear(stdscr);
    draw_totals(totals);
    if (show_countdown(now, inputs.retire_time)) {
      frame_text text;
      leave_display_for_prompts(passed_frame(totals, text));
      return;
    }
    wrefresh(stdscr);
    end_if_terminal_lost();
    // A Ctrl-Z or a resize that came while the frame was drawn would otherwise wait out the
    // second.
    if (!signals_noted()) {
      sleep(1);
    }
    respond_to_signals();
  }
}
