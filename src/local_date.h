#pragma once

#include <cstdint>
#include <ctime>

// The first instant whose local date is year-month-day or later, month counted from 1: the
// day's midnight; the first of two midnights where the clocks fall back over it; the moment
// the clocks land in the day where they skip its midnight; the first instant of the next day
// where the whole day is skipped. It depends only on the date and the zone, never on earlier
// calls. Months and days outside their ranges are normalised as mktime does (month 13 is
// January of the next year). Exact, leap-second zones (right/) included, in the C library's
// own calendar, with one limit that only a POSIX TZ rule can reach (no zone of the time-zone
// database keeps an offset for less than 95 hours): the offset is sampled every 3 hours, and
// a change and its reverse between two samples go unseen. So a daylight saving time of less
// than 3 hours around a midnight may leave the day starting as if there were none: at the
// midnight after it where the clocks go forward past midnight and back before it, at the
// second of two where they go forward before midnight and back after it.
// Returns -1, the refusal, when year - 1900 or month - 1 does not fit the fields of a
// struct tm, nor the year once the date is normalised; when the local year near the date does
// not; when a sample of the offset up to the end of the stretch where the day starts finds
// the zone 26 hours or more from UTC, which could put that start beyond the 27 hours searched
// around the day's midnight in UTC (a shorter stay there between samples goes unseen, as
// above); and where the day's first instant is -1 itself, one second before 1970 (1970-01-01
// one second east of UTC, 1970-01-02 a day and a second east, 1969-12-31 a second short of a
// day west).
std::time_t to_local_instant(std::int32_t year, std::int32_t month, std::int32_t day);
