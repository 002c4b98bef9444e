#pragma once

#include <ctime>

// The instant of year-month-day hh:mm:ss in UTC, whatever TZ says; for expected values.
inline std::time_t utc_instant(int year, int month, int day, int hour = 0, int minute = 0,
                               int second = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return timegm(&fields);
}
