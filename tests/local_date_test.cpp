#include "local_date.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "scratch_directory.h"
#include "time_zone_fixture.h"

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
      {"plain date", 2030, 1, 1, 1893456000},
      {"month 12", 2030, 12, 31, 1924905600},
      {"month 13 is next January", 2030, 13, 1, 1924992000},
      {"month 0 is last December", 2030, 0, 1, 1890777600},
      {"month -1 is last November", 2030, -1, 1, 1888185600},
      {"February 30 of a common year", 2031, 2, 30, 1930176000},
      {"February 29 of a leap year", 2032, 2, 29, 1961625600},
      {"day 0 is the last of the month before", 2030, 3, 0, 1898467200},
      {"before the epoch", 1969, 12, 31, -86400},
  };
  for (const date_row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_local_instant(r.year, r.month, r.day), r.expected);
  }
}

TEST_F(to_local_instant_test, keeps_midnight_on_both_sides_of_daylight_saving) {
  use_time_zone("Europe/Berlin");
  const date_row rows[] = {
      {"winter, UTC+1", 2030, 1, 1, 1893452400},
      {"summer, UTC+2", 2030, 7, 1, 1909087200},
      {"the day clocks go forward", 2030, 3, 31, 1901142000},
      {"the day after", 2030, 4, 1, 1901224800},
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
       1383451200},
      {"the same day spelled as 34 October",
       "America/Havana",
       {2013, 10, 34},
       {2013, 7, 1},
       {2014, 1, 1},
       1383451200},
      {"the day before a double midnight",
       "America/Havana",
       {2013, 11, 2},
       {2013, 7, 1},
       {2014, 1, 1},
       1383364800},
      {"the day after a double midnight",
       "America/Havana",
       {2013, 11, 4},
       {2013, 7, 1},
       {2014, 1, 1},
       1383541200},
      {"midnight skipped: clocks spring forward 00:00 to 01:00",
       "America/Havana",
       {2013, 3, 10},
       {2013, 1, 1},
       {2013, 7, 1},
       1362891600},
      {"midnight skipped, southern summer",
       "America/Sao_Paulo",
       {2018, 11, 4},
       {2018, 7, 1},
       {2019, 1, 1},
       1541300400},
      {"clocks fall back from midnight to 23:00",
       "America/Sao_Paulo",
       {2018, 2, 18},
       {2018, 1, 1},
       {2018, 7, 1},
       1518922800},
      {"midnight skipped at a change of standard offset",
       "Africa/Algiers",
       {1981, 5, 1},
       {1981, 1, 1},
       {1981, 7, 1},
       357523200},
      {"whole day skipped: the next day's first instant",
       "Pacific/Apia",
       {2011, 12, 30},
       {2011, 12, 1},
       {2012, 1, 15},
       1325239200},
      {"the day after the skipped one",
       "Pacific/Apia",
       {2011, 12, 31},
       {2011, 12, 1},
       {2012, 1, 15},
       1325239200},
      {"whole day skipped westward of the date line",
       "Pacific/Kwajalein",
       {1993, 8, 21},
       {1993, 7, 1},
       {1993, 10, 1},
       745934400},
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
      {"latest year", int32_max, 12, 31, 67767976233446400},
      {"latest year, day pushed past what a struct tm holds", int32_max, 1, int32_max, -1},
      {"earliest year whose offset fits", int32_min + 1900, 1, 1, -67768040609740800},
      {"year - 1900 below int", int32_min + 1899, 1, 1, -1},
      {"earliest month whose offset fits", 2030, int32_min + 1, 1, -5647334640134400},
      {"month - 1 below int", 2030, int32_min, 1, -1},
      // Each field fits, but the date normalises to a year before the earliest.
      {"a date that normalises below the earliest year", int32_min + 1900, int32_min + 1, 1, -1},
  };
  for (const date_row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(to_local_instant(r.year, r.month, r.day), r.expected);
  }
}

struct zone_date_row {
  const char* name;
  const char* zone;  // a TZ value
  typed_date date;
  std::time_t expected;  // the first instant whose local date is `date`, or -1: refused
};

void expect_first_instants(const zone_date_row* begin, const zone_date_row* end) {
  for (const zone_date_row* r = begin; r != end; ++r) {
    SCOPED_TRACE(std::string(r->name) + " (" + r->zone + ")");
    set_time_zone(r->zone);
    EXPECT_EQ(to_local_instant(r->date.year, r->date.month, r->date.day), r->expected);
  }
}

// Where the zone counts leap seconds, a day east of UTC starts before the leap second that
// ends the day in UTC, and one west of UTC after it.
TEST_F(to_local_instant_test, counts_leap_seconds_where_the_zone_does) {
  const zone_date_row rows[] = {
      {"the first leap second, east", "right/Europe/Paris", {1972, 7, 1}, 78793200},
      {"the second leap second, east", "right/Europe/Paris", {1973, 1, 1}, 94690801},
      {"the day before the last leap second, east",
       "right/Europe/Paris",
       {2016, 12, 31},
       1483138826},
      {"the day after the last leap second, east", "right/Europe/Paris", {2017, 1, 1}, 1483225226},
      {"two days after the last leap second, east", "right/Europe/Paris", {2017, 1, 2}, 1483311627},
      {"after a mid-year leap second, far east", "right/Asia/Tokyo", {2012, 7, 1}, 1341068424},
      {"after another, far east", "right/Asia/Tokyo", {2015, 7, 1}, 1435676425},
      {"the day before the last leap second, west",
       "right/America/New_York",
       {2016, 12, 31},
       1483160426},
      {"the day after the last leap second, west",
       "right/America/New_York",
       {2017, 1, 1},
       1483246827},
      {"after the leap second of 1998, west", "right/America/New_York", {1999, 1, 1}, 915166822},
      {"the day of a leap second, in UTC", "right/UTC", {2016, 12, 31}, 1483142426},
      {"the day after it, in UTC", "right/UTC", {2017, 1, 1}, 1483228827},
  };
  expect_first_instants(std::begin(rows), std::end(rows));
}

// Days of a zone's early history, when offsets still had seconds and two places moved across
// the date line.
TEST_F(to_local_instant_test, takes_the_first_instant_in_a_zones_early_history) {
  const zone_date_row rows[] = {
      {"local mean time to a standard offset", "Pacific/Noumea", {1912, 1, 13}, -1829386800},
      {"a day repeated across the date line", "Pacific/Apia", {1892, 7, 5}, -2445337984},
      {"another", "Pacific/Rarotonga", {1899, 12, 26}, -2209468856},
      {"daylight saving of an offset with seconds", "America/St_Johns", {1919, 5, 6}, -1598650148},
      // The C library shows no earlier instant: its local date would be before struct tm's
      // earliest year. (Its calendar puts that year's first day a day after the proleptic
      // Gregorian one, as timegm does too.)
      {"the earliest year's first instant that can be shown, west of UTC",
       "Asia/Manila",
       {-2147481748, 1, 1},
       -67768040609683432},
      {"the same, by another local mean time",
       "Pacific/Kiritimati",
       {-2147481748, 1, 1},
       -67768040609703040},
  };
  expect_first_instants(std::begin(rows), std::end(rows));
}

// Where the clocks fall back over midnight (St John's at 00:01 from 1987 to 2010, Goose Bay
// in 1988), the day starts at the first of its two midnights, an hour before the second.
TEST_F(to_local_instant_test, takes_the_first_of_two_midnights) {
  const zone_date_row rows[] = {
      {"the first year St John's fell back at 00:01",
       "America/St_Johns",
       {1987, 10, 25},
       562127400},
      {"a year in between", "America/St_Johns", {2006, 10, 29}, 1162089000},
      {"the last such year", "America/St_Johns", {2010, 11, 7}, 1289097000},
      {"out of double daylight saving time", "America/Goose_Bay", {1988, 10, 30}, 594180000},
  };
  expect_first_instants(std::begin(rows), std::end(rows));
}

void append_big_endian(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((value >> shift) & 0xff);
  }
}

// A change of a zone's offset: from the instant `at` on, offset_seconds east of UTC.
struct zone_change {
  std::int32_t at;
  std::int32_t offset_seconds;
};

// A zone file as zic would write it (version 1), named name in folder: offset_seconds east of
// UTC, then, if there is a change, the change's offset from its instant on.
std::string zone_file(const scratch_directory& folder, const std::string& name,
                      std::int32_t offset_seconds,
                      std::optional<zone_change> change = std::nullopt) {
  std::string path = folder.file(name);
  std::string bytes = "TZif";
  bytes.append(16, '\0');  // version 1, then unused bytes
  const std::uint32_t changes = change ? 1 : 0;
  // isutcnt, isstdcnt, leapcnt: none; timecnt; typecnt: one more; charcnt: four.
  for (const std::uint32_t count : {0U, 0U, 0U, changes, changes + 1, 4U}) {
    append_big_endian(bytes, count);
  }
  if (change) {
    append_big_endian(bytes, static_cast<std::uint32_t>(change->at));
    bytes += '\1';  // to the second type
  }
  for (const std::int32_t offset : {offset_seconds, change ? change->offset_seconds : 0}) {
    append_big_endian(bytes, static_cast<std::uint32_t>(offset));
    bytes += '\0';  // not daylight saving time
    bytes += '\0';  // its name starts at character 0
    if (!change) {
      break;
    }
  }
  bytes.append("FAR", 4);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// What the search for a day's first instant assumes, at and beyond its limits.
TEST_F(to_local_instant_test, is_exact_or_refuses_at_the_limits_of_the_search) {
  const scratch_directory zones;
  const std::string nearly_26_hours = zone_file(zones, "nearly-26-hours", 26 * 3600 - 1);
  const std::string hours_26 = zone_file(zones, "26-hours", 26 * 3600);
  const std::string hours_minus_26 = zone_file(zones, "minus-26-hours", -26 * 3600);
  // 25 hours east, then 26 from 1893364200, 25 and a half hours before 2030-01-01 in UTC,
  // where the clocks jump into that day: a change within one 3-hour stretch of the search.
  const std::string into_26_hours =
      zone_file(zones, "into-26-hours", 25 * 3600, zone_change{1893364200, 26 * 3600});
  const zone_date_row rows[] = {
      {"daylight saving for two hours across midnight: the day it starts",
       "AAA3BBB,M3.2.0/23,M3.2.1/1",
       {2030, 3, 10},
       1899342000},
      {"the day it straddles", "AAA3BBB,M3.2.0/23,M3.2.1/1", {2030, 3, 11}, 1899424800},
      {"the day after", "AAA3BBB,M3.2.0/23,M3.2.1/1", {2030, 3, 12}, 1899514800},
      // The one case the search does not see: its first instant is 1899424800, when the clocks
      // first show the day, but they go back out of it at 1899426600.
      {"clocks forward past midnight and back before it within 3 hours: the later midnight",
       "AAA3BBB,M3.2.0/23,M3.2.1/0:30",
       {2030, 3, 11},
       1899428400},
      // Six hours forward past midnight and back before the next, four hours later: longer
      // than the 3-hour step, so the day's first instant is where the clocks land in it.
      {"clocks six hours forward past midnight for four hours: where they land",
       "AAA3BBB-3,M3.2.0/19,M3.2.1/5",
       {2030, 3, 11},
       1899410400},
      // The other case of the limit: clocks forward before a midnight and back after it
      // within 3 hours, so that it comes twice; the first (15138000 and 18611532) lasts a
      // minute or less, and the day is taken to start at the second.
      {"clocks forward before midnight and back after it within 3 hours: the second midnight",
       "<029CYZ>6<Y-7A>,174/22:00:59,174/24:00:59",
       {1970, 6, 25},
       15141600},
      {"the same, with an offset of seconds",
       "<-XX>10:52:12FLv+9:52:12,M8.1.1/22:30,M8.1.2/0:30",
       {1970, 8, 4},
       18615132},
      {"an offset just under 26 hours", nearly_26_hours.c_str(), {2030, 1, 1}, 1893362401},
      {"26 hours east is refused", hours_26.c_str(), {2030, 1, 1}, -1},
      {"26 hours west is refused", hours_minus_26.c_str(), {2030, 1, 1}, -1},
      {"26 hours east from within the stretch where the day starts",
       into_26_hours.c_str(),
       {2030, 1, 1},
       -1},
      {"one second east of UTC, the second day", "XXX-0:00:01", {1970, 1, 2}, 86399},
      {"one second east of UTC, whose first day starts at -1, the refusal",
       "XXX-0:00:01",
       {1970, 1, 1},
       -1},
      {"a day and a second east, whose second day starts at -1", "XXX-24:00:01", {1970, 1, 2}, -1},
      {"a second short of a day west, whose last day of 1969 starts at -1",
       "XXX23:59:59",
       {1969, 12, 31},
       -1},
  };
  expect_first_instants(std::begin(rows), std::end(rows));
}

}  // namespace
