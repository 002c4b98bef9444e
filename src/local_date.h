#pragma once

#include <cstdint>
#include <ctime>

// The first instant whose local date is year-month-day or later, month counted from 1: the
// day's midnight; the first of two midnights where the clocks fall back over it; the moment
// the clocks land in the day where they skip its midnight; the first instant of the next day
// where the whole day is skipped. It depends only on the date and the zone, never on earlier
// calls. Months and days outside their ranges are normalised as mktime does (month 13 is
// January of the next year). Exact, leap-second zones (right/) included, but in one case that
// only a POSIX TZ rule can make (no zone of the time-zone database keeps an offset for less
// than 95 hours): where the clocks go forward past a midnight and back before it within 3
// hours, the day is taken to start at the midnight after. Returns -1, the refusal, when
// year - 1900 or month - 1 does not fit the fields of a struct tm, when the local year near
// the date does not, when the zone is 26 hours or more from UTC, and for the one day whose
// first instant is -1 itself (1970-01-01 one second east of UTC).
std::time_t to_local_instant(std::int32_t year, std::int32_t month, std::int32_t day);
