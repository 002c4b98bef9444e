#include "local_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "time_zone_fixture.h"
#include "utc_clock.h"

namespace {

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

struct date_row {
  const char* name;
  std::int32_t year;
  std::int32_t month;
  std::int32_t day;
  std::time_t expected;
};

class to_local_instant_test : public time_zone_fixture {};

TEST_F(to_local_instant_test, takes_local_midnight_and_normalises_like_mktime) {
  const date_row rows[] = {
      {"plain date", 2030, 1, 1, utc_instant(2030, 1, 1)},
      {"month 12", 2030, 12, 31, utc_instant(2030, 12, 31)},
      {"month 13 is next January", 2030, 13, 1, utc_instant(2031, 1, 1)},
      {"month 0 is last December", 2030, 0, 1, utc_instant(2029, 12, 1)},
      {"month -1 is last November", 2030, -1, 1, utc_instant(2029, 11, 1)},
      {"February 30 of a common year", 2031, 2, 30, utc_instant(2031, 3, 2)},
      {"February 29 of a leap year", 2032, 2, 29, utc_instant(2032, 2, 29)},
      {"day 0 is the last of the month before", 2030, 3, 0, utc_instant(2030, 2, 28)},
      {"before the epoch", 1969, 12, 31, utc_instant(1969, 12, 31)},
  };
  for (const date_row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_local_instant(r.year, r.month, r.day), r.expected);
  }
}

TEST_F(to_local_instant_test, keeps_midnight_on_both_sides_of_daylight_saving) {
  use_time_zone("Europe/Berlin");
  const date_row rows[] = {
      {"winter, UTC+1", 2030, 1, 1, utc_instant(2029, 12, 31, 23)},
      {"summer, UTC+2", 2030, 7, 1, utc_instant(2030, 6, 30, 22)},
      {"the day clocks go forward", 2030, 3, 31, utc_instant(2030, 3, 30, 23)},
      {"the day after", 2030, 4, 1, utc_instant(2030, 3, 31, 22)},
  };
  for (const date_row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_local_instant(r.year, r.month, r.day), r.expected);
  }
}

TEST_F(to_local_instant_test, refuses_dates_beyond_the_limits_and_accepts_those_at_them) {
  const date_row rows[] = {
      {"latest year", int32_max, 12, 31, utc_instant(int32_max, 12, 31)},
      {"latest year, day pushed past what mktime holds", int32_max, 1, int32_max, -1},
      {"earliest year whose offset fits", int32_min + 1900, 1, 1,
       utc_instant(int32_min + 1900, 1, 1)},
      {"year - 1900 below int", int32_min + 1899, 1, 1, -1},
      {"earliest month whose offset fits", 2030, int32_min + 1, 1,
       utc_instant(2030, int32_min + 1, 1)},
      {"month - 1 below int", 2030, int32_min, 1, -1},
  };
  for (const date_row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_local_instant(r.year, r.month, r.day), r.expected);
  }
}

}  // namespace
