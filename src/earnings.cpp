#include "earnings.h"

double earnings_per_second(double annual_salary) {
  return annual_salary / seconds_per_year;
}

double earned_between(double rate_per_second, std::time_t since_time, std::time_t now_time) {
  return rate_per_second * std::difftime(now_time, since_time);
}
