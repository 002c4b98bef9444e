#pragma once

#include <cstdint>
#include <ctime>

// The first instant whose local date is year-month-day or later, month counted from 1: the
// day's midnight; the first of two midnights where the clocks fall back over it; the moment
// the clocks land in the day where they skip its midnight; the first instant of the next day
// where the whole day is skipped. It depends only on the date and the zone, never on earlier
// calls. Months and days outside their ranges are normalised as mktime does (month 13 is
// January of the next year). Returns -1 when the date cannot be represented: mktime refuses
// it, or year - 1900 or month - 1 does not fit the fields of a struct tm.
std::time_t to_local_instant(std::int32_t year, std::int32_t month, std::int32_t day);
