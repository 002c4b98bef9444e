#pragma once

#include <ctime>

// Retirement dates past 2038 and count-from dates before 1902 need more than 32 bits; the
// build asks for 64-bit time_t where the C library offers it (_TIME_BITS=64).
static_assert(sizeof(std::time_t) >= 8,
              "time_t is 32 bits here: build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64");

// The converted answers of one prompt cycle. main owns it for one cycle; the live display
// only reads it.
struct ticker_inputs {
  double rate_per_second;       // currency units earned per second, never rounded
  std::time_t start_time;       // the clock reading right after the salary was read
  std::time_t retire_time;      // the first instant of the retirement date, local time
  std::time_t count_from_time;  // the first instant of the date to count from, local time
};
