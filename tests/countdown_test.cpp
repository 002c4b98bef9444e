/*
 * Checks break_down_remaining in two ways: against a table of exact breakdowns, and by comparing
 * neighbouring seconds around the points where a month or year count turns over. The table also
 * adds each result back up to the seconds it came from. A year counts as 365 days and a month as
 * 30, so what is left after whole years can reach 12 months and 4 days.
 */
#include "countdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

namespace {

constexpr std::int64_t minute = 60;
constexpr std::int64_t day = 86400;

// The brace lists in the table fill expected by position, from years down to seconds, so they
// depend on the order of countdown_parts' fields.
struct breakdown_row {
  const char* name;
  std::int64_t remaining_seconds;
  countdown_parts expected;
};

TEST(break_down_remaining, counts_365_day_years_and_30_day_months) {
  // Years come off first, then months: 725 days are 365 + 360, so 1 year and 12 months, not 2
  // years. For 2^31 days, 5883516 years take 2147483340 and leave 308, which is 10 months and 8
  // days.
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
      {"360 days less a second", 360 * day - 1, {0, 11, 29, 23, 59, 59}},
      {"360 days make 12 months", 360 * day, {0, 12, 0, 0, 0, 0}},
      {"360 days and 59 minutes", 360 * day + 59 * minute, {0, 12, 0, 0, 59, 0}},
      {"364 days", 364 * day, {0, 12, 4, 0, 0, 0}},
      {"364 days 23:59:59", 365 * day - 1, {0, 12, 4, 23, 59, 59}},
      {"365 days", 365 * day, {1, 0, 0, 0, 0, 0}},
      {"400 days", 400 * day, {1, 1, 5, 0, 0, 0}},
      {"725 days", 725 * day, {1, 12, 0, 0, 0, 0}},
      {"729 days 23:59:59", 730 * day - 1, {1, 12, 4, 23, 59, 59}},
      {"730 days", 730 * day, {2, 0, 0, 0, 0, 0}},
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
    // Independent of the expected column, so it also catches a mistaken row: 400 days give 1 * 365
    // + 1 * 30 + 5.
    const std::int64_t days = got.years * 365 + std::int64_t{got.months} * 30 + got.days;
    EXPECT_EQ(((days * 24 + got.hours) * 60 + got.minutes) * 60 + got.seconds, r.remaining_seconds)
        << "the parts do not add up to the time left";
  }
}

// A second less left never shows more time left: across the 5 days after twelve months and
// across a year's end, each second's parts are below the second before's.
TEST(break_down_remaining, never_grows_as_time_passes) {
  for (const std::int64_t from : {360 * day, 365 * day, 725 * day, 730 * day}) {
    for (std::int64_t left = from - 2; left <= from + 2; ++left) {
      SCOPED_TRACE(left);
      const countdown_parts later = break_down_remaining(left - 1);
      const countdown_parts earlier = break_down_remaining(left);
      // Tuples compare from the left, so years outweigh months: 12 months, 4 days, 23:59:59 is
      // below 1 year. Strictly less also rejects two seconds that show the same parts.
      EXPECT_LT(std::tie(later.years, later.months, later.days, later.hours, later.minutes,
                         later.seconds),
                std::tie(earlier.years, earlier.months, earlier.days, earlier.hours,
                         earlier.minutes, earlier.seconds));
    }
  }
}

}  // namespace
