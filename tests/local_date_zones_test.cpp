// Every zone of the installed time-zone database, on the days around each of its changes of
// offset from 1970 to 2037: a typed date means the first instant of that local date, whatever
// was converted before it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "local_date.h"
#include "time_zone_fixture.h"
#include "utc_clock.h"

namespace {

const std::filesystem::path zone_folder = "/usr/share/zoneinfo";
constexpr std::time_t seconds_per_day = 86400;

// The zone files, one name for each file however many names it has.
std::vector<std::string> zone_names() {
  std::vector<std::string> names;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(zone_folder)) {
    const std::string name = entry.path().lexically_relative(zone_folder).string();
    if (!entry.is_regular_file() || name.starts_with("posix/") || name.starts_with("right/")) {
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    char magic[4] = {};
    file.read(magic, sizeof magic);
    struct stat info = {};
    if (std::string(magic, sizeof magic) != "TZif" || ::stat(entry.path().c_str(), &info) != 0 ||
        !seen.insert({info.st_dev, info.st_ino}).second) {
      continue;
    }
    names.push_back(name);
  }
  return names;
}

struct local_date {
  std::int32_t year;
  std::int32_t month;
  std::int32_t day;
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the defaulted comparison.
  auto operator<=>(const local_date&) const = default;
};

local_date date_of(const std::tm& fields) {
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

// The broken-down local time and UTC time of an instant; one that cannot be converted fails
// the test.
std::tm local_fields(std::time_t instant) {
  std::tm fields{};
  if (localtime_r(&instant, &fields) == nullptr) {
    ADD_FAILURE() << "localtime_r cannot convert " << instant;
  }
  return fields;
}

std::tm utc_fields(std::time_t instant) {
  std::tm fields{};
  if (gmtime_r(&instant, &fields) == nullptr) {
    ADD_FAILURE() << "gmtime_r cannot convert " << instant;
  }
  return fields;
}

local_date local_date_at(std::time_t instant) {
  return date_of(local_fields(instant));
}

local_date date_after(const local_date& date, int days) {
  return date_of(utc_fields(utc_instant(date.year, date.month, date.day) +
                            std::time_t{days} * seconds_per_day));
}

// The local dates from the day before to the day after each change of offset, found by
// sampling the offset every other day: since 1970 no zone has changed it twice within a week.
std::vector<local_date> days_around_changes() {
  constexpr std::time_t sample_step_seconds = 2 * seconds_per_day;
  std::set<local_date> days;
  const std::time_t end = utc_instant(2038, 1, 1);
  std::time_t instant = utc_instant(1970, 1, 1, 12);
  std::tm before = local_fields(instant);
  for (instant += sample_step_seconds; instant < end; instant += sample_step_seconds) {
    const std::tm after = local_fields(instant);
    if (after.tm_gmtoff != before.tm_gmtoff) {
      const local_date last = date_after(date_of(after), 1);
      for (local_date day = date_after(date_of(before), -1); day <= last;
           day = date_after(day, 1)) {
        days.insert(day);
      }
    }
    before = after;
  }
  return {days.begin(), days.end()};
}

std::string text(const local_date& date) {
  return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
         std::to_string(date.day);
}

// The zones are checked in parts that run side by side: the part of index n takes every
// zone whose place in the sorted list leaves n when divided by zone_parts.
constexpr int zone_parts = 4;

class every_zone_test : public time_zone_fixture, public testing::WithParamInterface<int> {};

TEST_P(every_zone_test, a_date_means_its_first_instant_in_either_order) {
  std::vector<std::string> zones = zone_names();
  ASSERT_GT(zones.size(), 300U) << "the time-zone database is missing from " << zone_folder;
  std::ranges::sort(zones);
  std::size_t zones_checked = 0;
  std::size_t dates_checked = 0;
  std::vector<std::string> faults;
  for (auto index = static_cast<std::size_t>(GetParam()); index < zones.size();
       index += zone_parts) {
    const std::string& zone = zones[index];
    use_time_zone(zone.c_str());
    const std::vector<local_date> days = days_around_changes();
    std::vector<std::time_t> ascending;
    ascending.reserve(days.size());
    for (const local_date& day : days) {
      ascending.push_back(to_local_instant(day.year, day.month, day.day));
    }
    for (std::size_t i = days.size(); i-- > 0;) {
      const local_date& day = days[i];
      const std::time_t instant = to_local_instant(day.year, day.month, day.day);
      if (instant != ascending[i]) {
        faults.push_back(zone + " " + text(day) + ": " + std::to_string(ascending[i]) +
                         " in ascending order, " + std::to_string(instant) + " in descending");
      } else if (local_date_at(instant) < day || !(local_date_at(instant - 1) < day)) {
        faults.push_back(zone + " " + text(day) + ": " + std::to_string(instant) +
                         " is not its first instant");
      }
    }
    ++zones_checked;
    dates_checked += days.size();
  }
  RecordProperty("zones", std::to_string(zones_checked));
  RecordProperty("dates", std::to_string(dates_checked));
  EXPECT_EQ(faults.size(), 0U) << "dates whose instant is wrong; the first of them follow";
  faults.resize(std::min<std::size_t>(faults.size(), 20));
  for (const std::string& fault : faults) {
    ADD_FAILURE() << fault;
  }
  EXPECT_GT(dates_checked, 10000U / zone_parts);
}

INSTANTIATE_TEST_SUITE_P(part, every_zone_test, testing::Range(0, zone_parts));

}  // namespace
