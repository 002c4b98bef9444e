#include "local_date.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

bool fits_int(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// No zone is 27 hours or more from UTC, so the first instant of a day lies within this much of
// that day's midnight in UTC.
constexpr std::time_t search_radius_seconds = std::time_t{27} * 3600;
// The offset is taken to change at most once between two samples this far apart: the time-zone
// database has no two changes of one zone's offset less than four days apart.
constexpr std::time_t sample_step_seconds = std::time_t{3} * 3600;

// The local clock's offset from UTC at instant, in seconds; nothing when the local year of
// instant does not fit a struct tm. A pure function of the instant and the zone.
std::optional<long> utc_offset_at(std::time_t instant) {
  std::tm fields{};
  if (localtime_r(&instant, &fields) == nullptr) {
    return std::nullopt;
  }
  return fields.tm_gmtoff;
}

// The first instant after `from` whose offset differs from the one at `from`, given that the
// one at `to` differs. Both lie within one sample step, where the offset changes only once.
std::time_t offset_change_between(std::time_t from, std::time_t to) {
  const std::optional<long> offset = utc_offset_at(from);
  while (to - from > 1) {
    const std::time_t middle = from + (to - from) / 2;
    (utc_offset_at(middle) == offset ? from : to) = middle;
  }
  return to;
}

// Within [begin, end), where the offset stays `offset`, the first instant whose local date is
// the one whose midnight in UTC is day_start_utc or later.
std::optional<std::time_t> first_instant_in(std::time_t begin, std::time_t end,
                                            std::optional<long> offset, std::time_t day_start_utc) {
  if (!offset) {
    return std::nullopt;
  }
  const std::time_t local_midnight = day_start_utc - *offset;
  const std::time_t first = std::max(local_midnight, begin);
  if (first >= end) {
    return std::nullopt;
  }
  return first;
}

// The first instant whose local date is the day whose UTC midnight is day_start_utc or later;
// -1 when none near it can be shown in local time. The local date can step back (clocks that fall
// back across midnight), so the search walks forward through the stretches of constant offset and
// stops at the first that reaches the day.
std::time_t first_instant_of_day(std::time_t day_start_utc) {
  const std::time_t search_end = day_start_utc + search_radius_seconds;
  std::time_t begin = day_start_utc - search_radius_seconds;
  std::optional<long> offset = utc_offset_at(begin);
  for (; begin < search_end; begin += sample_step_seconds) {
    const std::time_t end = begin + sample_step_seconds;
    const std::optional<long> offset_at_end = utc_offset_at(end);
    const std::time_t change = offset == offset_at_end ? end : offset_change_between(begin, end);
    if (const auto first = first_instant_in(begin, change, offset, day_start_utc)) {
      return *first;
    }
    if (const auto first = first_instant_in(change, end, offset_at_end, day_start_utc)) {
      return *first;
    }
    offset = offset_at_end;
  }
  // Only at the very ends of struct tm's years can no instant near the day be shown in local
  // time.
  return -1;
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
  date.tm_isdst = -1;
  std::tm local_fields = date;
  // mktime decides which dates can be represented. Its answer itself depends on the offset its
  // previous call found, so around a change of offset it may name either of two midnights, or
  // an instant of the day before; the first instant of the day is found from localtime_r alone.
  if (std::mktime(&local_fields) == -1) {
    return -1;
  }
  // timegm normalises out-of-range months and days as mktime does, and in UTC has no state.
  const std::time_t day_start_utc = timegm(&date);
  if (day_start_utc == -1) {
    return -1;
  }
  return first_instant_of_day(day_start_utc);
}
