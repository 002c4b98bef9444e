#include "local_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

struct typed_date {
  std::int32_t year;
  std::int32_t month;
  std::int32_t day;
};

struct changeover_row {
  const char* name;
  const char* zone;
  typed_date date;
  typed_date before_change;  // converted first, from each side of the change in turn
  typed_date after_change;
  std::time_t expected;  // from `zdump -v ZONE`
};

// glibc's mktime starts each search from the offset its previous call found, so around a
// change of offset its answer depends on the date converted before it.
TEST_F(to_local_instant_test, takes_the_first_instant_of_the_day_whatever_came_before) {
  const changeover_row rows[] = {
      {"midnight twice: clocks fall back 01:00 to 00:00",
       "America/Havana",
       {2013, 11, 3},
       {2013, 7, 1},
       {2014, 1, 1},
       utc_instant(2013, 11, 3, 4)},
      {"the same day spelled as 34 October",
       "America/Havana",
       {2013, 10, 34},
       {2013, 7, 1},
       {2014, 1, 1},
       utc_instant(2013, 11, 3, 4)},
      {"the day before a double midnight",
       "America/Havana",
       {2013, 11, 2},
       {2013, 7, 1},
       {2014, 1, 1},
       utc_instant(2013, 11, 2, 4)},
      {"the day after a double midnight",
       "America/Havana",
       {2013, 11, 4},
       {2013, 7, 1},
       {2014, 1, 1},
       utc_instant(2013, 11, 4, 5)},
      {"midnight skipped: clocks spring forward 00:00 to 01:00",
       "America/Havana",
       {2013, 3, 10},
       {2013, 1, 1},
       {2013, 7, 1},
       utc_instant(2013, 3, 10, 5)},
      {"midnight skipped, southern summer",
       "America/Sao_Paulo",
       {2018, 11, 4},
       {2018, 7, 1},
       {2019, 1, 1},
       utc_instant(2018, 11, 4, 3)},
      {"clocks fall back from midnight to 23:00",
       "America/Sao_Paulo",
       {2018, 2, 18},
       {2018, 1, 1},
       {2018, 7, 1},
       utc_instant(2018, 2, 18, 3)},
      {"midnight skipped at a change of standard offset",
       "Africa/Algiers",
       {1981, 5, 1},
       {1981, 1, 1},
       {1981, 7, 1},
       utc_instant(1981, 5, 1, 0)},
      {"whole day skipped: the next day's first instant",
       "Pacific/Apia",
       {2011, 12, 30},
       {2011, 12, 1},
       {2012, 1, 15},
       utc_instant(2011, 12, 30, 10)},
      {"the day after the skipped one",
       "Pacific/Apia",
       {2011, 12, 31},
       {2011, 12, 1},
       {2012, 1, 15},
       utc_instant(2011, 12, 30, 10)},
      {"whole day skipped westward of the date line",
       "Pacific/Kwajalein",
       {1993, 8, 21},
       {1993, 7, 1},
       {1993, 10, 1},
       utc_instant(1993, 8, 21, 12)},
  };
  for (const changeover_row& r : rows) {
    use_time_zone(r.zone);
    for (const typed_date& first : {r.before_change, r.after_change, r.date}) {
      SCOPED_TRACE(std::string(r.name) + ", after " + std::to_string(first.year) + "-" +
                   std::to_string(first.month) + "-" + std::to_string(first.day));
      to_local_instant(first.year, first.month, first.day);
      EXPECT_EQ(to_local_instant(r.date.year, r.date.month, r.date.day), r.expected);
    }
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
