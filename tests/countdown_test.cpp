/*
 * Checks how a count of seconds splits into years, months, days, hours, minutes and seconds, by
 * running one table of durations through break_down_remaining and comparing each field.
 */
#include "countdown.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int64_t day = 86400;

struct breakdown_row {
  const char* name;
  std::int64_t remaining_seconds;
  countdown_parts expected;
};

TEST(break_down_remaining, counts_365_day_years_and_30_day_months) {
  // Days left after whole 365-day years are split into 30-day months: 400 days leave 35, so 1
  // month and 5 days. Days 360 to 364 would make a twelfth month, which shows as 0, so 364 days
  // give 0 months and 4 days. The last row's year count is above 2147483647, so a signed 32-bit
  // field could not hold it.
  const breakdown_row rows[] = {
      {"nothing left", 0, {0, 0, 0, 0, 0, 0}},
      {"one second", 1, {0, 0, 0, 0, 0, 1}},
      {"one minute less a second", 59, {0, 0, 0, 0, 0, 59}},
      {"one minute", 60, {0, 0, 0, 0, 1, 0}},
      {"one day less a second", day - 1, {0, 0, 0, 23, 59, 59}},
      {"one day, hour, minute and second", day + 3600 + 60 + 1, {0, 0, 1, 1, 1, 1}},
      {"29 days", 29 * day, {0, 0, 29, 0, 0, 0}},
      {"30 days", 30 * day, {0, 1, 0, 0, 0, 0}},
      {"359 days", 359 * day, {0, 11, 29, 0, 0, 0}},
      {"360 days wrap to 0 months", 360 * day, {0, 0, 0, 0, 0, 0}},
      {"364 days 23:59:59", 365 * day - 1, {0, 0, 4, 23, 59, 59}},
      {"365 days", 365 * day, {1, 0, 0, 0, 0, 0}},
      {"400 days", 400 * day, {1, 1, 5, 0, 0, 0}},
      {"days past 32 bits", (std::int64_t{1} << 31) * day, {5883516, 10, 8, 0, 0, 0}},
      {"the latest retirement date, seen from 2030",
       67767976233446400 - 1893456000,
       {2148908369, 5, 26, 0, 0, 0}},
  };
  for (const breakdown_row& r : rows) {
    SCOPED_TRACE(r.name);
    const countdown_parts got = break_down_remaining(r.remaining_seconds);
    EXPECT_EQ(got.years, r.expected.years);
    EXPECT_EQ(got.months, r.expected.months);
    EXPECT_EQ(got.days, r.expected.days);
    EXPECT_EQ(got.hours, r.expected.hours);
    EXPECT_EQ(got.minutes, r.expected.minutes);
    EXPECT_EQ(got.seconds, r.expected.seconds);
  }
}

}  // namespace
