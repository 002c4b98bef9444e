#include "local_date.h"

#include <limits>

namespace {

bool fits_int(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

std::time_t to_local_instant(std::int32_t year, std::int32_t month, std::int32_t day) {
  const std::int64_t tm_year = std::int64_t{year} - 1900;
  const std::int64_t tm_mon = std::int64_t{month} - 1;
  if (!fits_int(tm_year) || !fits_int(tm_mon)) {
    return -1;
  }
  std::tm date{};
  date.tm_year = static_cast<int>(tm_year);
  date.tm_mon = static_cast<int>(tm_mon);
  date.tm_mday = day;
  // Only the date is typed: take its midnight and let mktime decide whether daylight saving
  // is in force then, so that a summer date is not shifted by an hour.
  date.tm_isdst = -1;
  return std::mktime(&date);
}
