#pragma once

#include <ctime>

// The converted answers of one prompt cycle. main owns it for one cycle; the live display
// only reads it.
struct ticker_inputs {
  double rate_per_second;       // currency units earned per second, never rounded
  std::time_t start_time;       // the clock reading right after the salary was read
  std::time_t retire_time;      // the first instant of the retirement date, local time
  std::time_t count_from_time;  // the first instant of the date to count from, local time
};
