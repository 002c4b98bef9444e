/*
 * Splits the seconds left into years, months, days and clock time by integer division, and prints
 * them at stdscr's current cursor, so the totals must be drawn first. The sign is tested before
 * the split, which therefore gets zero or more.
 */
#include "countdown.h"

#include <curses.h>

#include <cinttypes>

namespace {

constexpr std::int64_t seconds_per_minute = 60;
constexpr std::int64_t minutes_per_hour = 60;
constexpr std::int64_t hours_per_day = 24;
constexpr std::int64_t seconds_per_hour = seconds_per_minute * minutes_per_hour;
constexpr std::int64_t seconds_per_day = seconds_per_hour * hours_per_day;
constexpr std::int64_t days_per_year = 365;
constexpr std::int64_t days_per_month = 30;

}  // namespace

countdown_parts break_down_remaining(std::int64_t remaining_seconds) {
  const std::int64_t whole_days = remaining_seconds / seconds_per_day;
  // 400 days leave 35 here, shown as 1 year, 1 month, 5 days.
  const std::int64_t day_of_year = whole_days % days_per_year;
  return countdown_parts{
      .years = whole_days / days_per_year,
      .months = static_cast<std::int32_t>(day_of_year / days_per_month),
      .days = static_cast<std::int32_t>(day_of_year % days_per_month),
      .hours = static_cast<std::int32_t>(remaining_seconds / seconds_per_hour % hours_per_day),
      .minutes =
          static_cast<std::int32_t>(remaining_seconds / seconds_per_minute % minutes_per_hour),
      .seconds = static_cast<std::int32_t>(remaining_seconds % seconds_per_minute),
  };
}

bool show_countdown(std::time_t now_time, std::time_t retire_time) {
  // Widened before subtracting, so a 32-bit time_t could not overflow.
  const std::int64_t remaining_seconds = std::int64_t{retire_time} - std::int64_t{now_time};
  if (remaining_seconds < 0) {
    printw("%s", passed_message);
    // On true, run_live_display returns before its own wrefresh, so the message is sent from here.
    wrefresh(stdscr);
    return true;
  }
  const countdown_parts left = break_down_remaining(remaining_seconds);
  printw("Time remaining: %" PRId64 " years, %d months, %d days\n%d hours, %d minutes, %d seconds",
         left.years, left.months, left.days, left.hours, left.minutes, left.seconds);
  // Not refreshed: the caller's wrefresh sends totals and countdown together.
  return false;
}
