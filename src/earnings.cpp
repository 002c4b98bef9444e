#include "earnings.h"

double earnings_per_second(double annual_salary) {
  return annual_salary / seconds_per_year;
}

double earned_between(double rate_per_second, std::time_t since_time, std::time_t now_time) {
  // A zero product can come out as -0.0 (a zero or negative rate times a zero or negative
  // span), which would be shown as "$-0.00"; adding +0.0 turns it into +0.0 and changes
  // nothing else.
  return rate_per_second * std::difftime(now_time, since_time) + 0.0;
}
