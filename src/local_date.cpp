#include "local_date.h"

#include <cstdlib>
#include <limits>
#include <optional>

namespace {

bool fits_int(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// The first instant of a day lies within this much of that day's midnight in UTC, given that
// the zone's offset stays under max_offset_seconds.
constexpr std::time_t search_radius_seconds = std::time_t{27} * 3600;
constexpr long max_offset_seconds = 26L * 3600;
// The offset is sampled this often, and taken to change at most once between two samples;
// within each stretch found, a day's first instant is checked against the local dates
// themselves. So a change and its reverse between two samples go unseen only where they move
// the date forward into the day and back out of it: a POSIX TZ rule that puts the clocks
// forward past a midnight and back before it within 3 hours. No zone of the time-zone
// database keeps an offset for less than 95 hours.
constexpr std::time_t sample_step_seconds = std::time_t{3} * 3600;

// A local date, comparable in calendar order.
struct local_day {
  int year;  // counted from 1900, as in struct tm
  int day_of_year;
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the defaulted comparison.
  friend auto operator<=>(const local_day&, const local_day&) = default;
};

// The local clock at instant; nothing when its local year does not fit a struct tm.
std::optional<std::tm> local_fields_at(std::time_t instant) {
  std::tm fields{};
  if (localtime_r(&instant, &fields) == nullptr) {
    return std::nullopt;
  }
  return fields;
}

// The local clock's offset from UTC at instant, in seconds. A pure function of the instant and
// the zone.
std::optional<long> utc_offset_at(std::time_t instant) {
  const std::optional<std::tm> fields = local_fields_at(instant);
  return fields ? std::optional<long>(fields->tm_gmtoff) : std::nullopt;
}

// Whether the local date at instant is `day` or later.
bool reached(std::time_t instant, local_day day) {
  const std::optional<std::tm> fields = local_fields_at(instant);
  return fields && local_day{fields->tm_year, fields->tm_yday} >= day;
}

// The first instant after `from` whose offset differs from the one at `from`, given that the
// one at `to` differs. Both lie within one sample step.
std::time_t offset_change_between(std::time_t from, std::time_t to) {
  const std::optional<long> offset = utc_offset_at(from);
  while (to - from > 1) {
    const std::time_t middle = from + (to - from) / 2;
    (utc_offset_at(middle) == offset ? from : to) = middle;
  }
  return to;
}

// Within [begin, end), where the offset stays `offset`, the first instant whose local date is
// `day` or later. The local midnight that the offset gives is that instant but where the zone
// counts leap seconds (the right/ zones): a leap second between it and the day's midnight in
// UTC moves it by a second, so it is checked, and where it misses the instant is found by
// bisection, since with one offset the local date never steps back.
std::optional<std::time_t> first_instant_in(std::time_t begin, std::time_t end,
                                            std::optional<long> offset, std::time_t day_start_utc,
                                            local_day day) {
  if (!offset || begin >= end) {
    return std::nullopt;
  }
  const std::time_t local_midnight = day_start_utc - *offset;
  const std::time_t guess = local_midnight < begin ? begin : local_midnight;
  if (guess < end && reached(guess, day) && (guess == begin || !reached(guess - 1, day))) {
    return guess;
  }
  if (!reached(end - 1, day)) {
    return std::nullopt;
  }
  if (reached(begin, day)) {
    return begin;
  }
  std::time_t before = begin;   // not reached
  std::time_t after = end - 1;  // reached
  while (after - before > 1) {
    const std::time_t middle = before + (after - before) / 2;
    (reached(middle, day) ? after : before) = middle;
  }
  return after;
}

// The first instant whose local date is `day`, whose UTC midnight is day_start_utc, or later;
// nothing when none near it can be shown in local time or the zone is too far from UTC. The
// local date can step back (clocks that fall back across midnight), so the search walks
// forward through the stretches of constant offset and stops at the first that reaches the
// day.
std::optional<std::time_t> first_instant_of_day(std::time_t day_start_utc, local_day day) {
  const std::time_t search_end = day_start_utc + search_radius_seconds;
  std::time_t begin = day_start_utc - search_radius_seconds;
  std::optional<long> offset = utc_offset_at(begin);
  for (; begin < search_end; begin += sample_step_seconds) {
    const std::time_t end = begin + sample_step_seconds;
    const std::optional<long> offset_at_end = utc_offset_at(end);
    if ((offset && std::labs(*offset) >= max_offset_seconds) ||
        (offset_at_end && std::labs(*offset_at_end) >= max_offset_seconds)) {
      return std::nullopt;
    }
    const std::time_t change = offset == offset_at_end ? end : offset_change_between(begin, end);
    if (const auto first = first_instant_in(begin, change, offset, day_start_utc, day)) {
      return first;
    }
    if (const auto first = first_instant_in(change, end, offset_at_end, day_start_utc, day)) {
      return first;
    }
    offset = offset_at_end;
  }
  // Only at the very ends of struct tm's years can no instant near the day be shown in local
  // time.
  return std::nullopt;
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
  // timegm normalises out-of-range months and days as mktime does. It keeps no state between
  // calls, but under a zone that counts leap seconds (right/) glibc's applies that zone's
  // leap table, so the midnight it gives counts the leap seconds before it. No midnight in
  // UTC is -1, so -1 is its refusal alone: a year that does not fit once normalised.
  const std::time_t day_start_utc = timegm(&date);
  if (day_start_utc == -1) {
    return -1;
  }
  return first_instant_of_day(day_start_utc, {date.tm_year, date.tm_yday}).value_or(-1);
}
