#pragma once

#include <cstdint>
#include <ctime>

// Time left, in calendar-free units: a year is 365 days, a month 30 days, a day 86400 seconds.
struct countdown_parts {
  std::int64_t years;    // 64 bits: the latest retirement dates lie over 2^31 such years ahead
  std::int32_t months;   // 0 to 12
  std::int32_t days;     // 0 to 29
  std::int32_t hours;    // 0 to 23
  std::int32_t minutes;  // 0 to 59
  std::int32_t seconds;  // 0 to 59
};

// Breaks remaining_seconds (zero or more) into countdown_parts, which always add up to it again.
// Twelve 30-day months leave 5 days of a 365-day year, so the 361st to 365th day (days 360 to
// 364, counted from 0) show as 12 months with 0 to 4 days.
countdown_parts break_down_remaining(std::int64_t remaining_seconds);

// What the display shows once the retirement date has passed, under the totals.
inline constexpr const char* passed_message = "The retire date has already passed.\n";

// Draws the two countdown rows on stdscr below the totals and returns false; once now_time is
// past retire_time, draws passed_message, refreshes and returns true.
// A remaining time of zero is not past.
bool show_countdown(std::time_t now_time, std::time_t retire_time);
