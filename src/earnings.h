#pragma once

#include <ctime>

// A year of 365 days and 6 hours, in seconds.
inline constexpr double seconds_per_year = 31557600.0;

// Currency units per second for an annual salary in currency units; any sign, never rounded.
double earnings_per_second(double annual_salary);

// What rate_per_second earns from since_time to now_time, by difftime; negative when
// since_time lies after now_time. A zero total is always +0.0.
double earned_between(double rate_per_second, std::time_t since_time, std::time_t now_time);
