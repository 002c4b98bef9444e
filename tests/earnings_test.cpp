/*
 * Checks the two steps from salary to earnings: the yearly amount becomes a rate per second, and
 * the rate times the seconds between two instants becomes a total.
 */
#include "earnings.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(earnings_per_second, a_year_of_seconds_earns_exactly_one_per_second) {
  // A year here is 365.25 days of 86400 seconds, which is 31557600, so this salary divides to
  // exactly 1.
  EXPECT_EQ(earnings_per_second(31557600.0), 1.0);
  EXPECT_EQ(earnings_per_second(0.0), 0.0);
  EXPECT_EQ(earnings_per_second(-31557600.0), -1.0);
}

TEST(earnings_per_second, is_not_rounded) {
  // Far below a cent a second: any rounding of the rate would lose these digits.
  EXPECT_NEAR(earnings_per_second(50000.0), 0.0015844043907014, 1e-15);
  EXPECT_NEAR(earnings_per_second(1.0), 3.168808781402895e-08, 1e-20);
}

TEST(earned_between, never_gives_a_negative_zero) {
  struct row {
    const char* name;
    double rate_per_second;
    std::time_t since_time;
    std::time_t now_time;
  };
  // Plain multiplication would give -0.0 in each row: 0.0 times -100, -1.0 times 0, and -0.0 times
  // 100.
  const row rows[] = {
      {"zero rate, since lies ahead", 0.0, 100, 0},
      {"negative rate, same second", -1.0, 100, 100},
      {"negative zero rate", -0.0, 0, 100},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const double total = earned_between(r.rate_per_second, r.since_time, r.now_time);
    EXPECT_EQ(total, 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit can tell them apart.
    EXPECT_FALSE(std::signbit(total));
  }
}

TEST(earned_between, counts_whole_seconds_from_since_to_now) {
  struct row {
    const char* name;
    double rate_per_second;
    std::time_t since_time;
    std::time_t now_time;
    double expected;
  };
  // The sign follows both the rate and the direction of time: a start 60 seconds ahead gives -60.
  // In the last row the instants lie 172800 seconds apart across the epoch, and half of that is
  // 86400.
  const row rows[] = {
      {"same second", 1.0, 1000, 1000, 0.0},
      {"one day back", 1.0, 1000, 1000 + 86400, 86400.0},
      {"since lies ahead", 1.0, 1000 + 60, 1000, -60.0},
      {"negative rate", -2.0, 0, 10, -20.0},
      {"zero rate", 0.0, 0, 1000000, 0.0},
      {"before the epoch", 0.5, -86400, 86400, 86400.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_DOUBLE_EQ(earned_between(r.rate_per_second, r.since_time, r.now_time), r.expected);
  }
}
