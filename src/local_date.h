#pragma once

#include <cstdint>
#include <ctime>

// The instant of local midnight on year-month-day, month counted from 1. Months and days
// outside their ranges are normalised as mktime does (month 13 is January of the next year).
// Returns -1 when the date cannot be represented: mktime refuses it, or year - 1900 or
// month - 1 does not fit the fields of a struct tm.
std::time_t to_local_instant(std::int32_t year, std::int32_t month, std::int32_t day);
