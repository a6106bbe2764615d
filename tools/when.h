// when.h - dates and durations on the command line (--from, --since), and
// the times of item lists shown in local time. Times are Unix seconds.
#pragma once

#include <string>

// The latest time the library takes: the end of the year 9999.
constexpr long long k_time_max = 253402300799LL;

// "2024-03-05" (local midnight), "2024-03-05 20:15", "2024-03-05T20:15",
// with ":SS" or not, in local time; the same with a trailing "Z" in UTC.
// false for anything else, a date that does not exist or one outside
// 1970..9999.
bool parse_date(const std::string &s, long long *t);

// A whole number with its unit: "45s", "90m", "2h", "3d", "1w". false for
// anything else or more than k_time_max seconds.
bool parse_duration(const std::string &s, long long *seconds);

// The start of t's local day.
long long local_midnight(long long t);
// t plus n local days: the same clock time n days later, whatever a change
// of daylight saving time in between.
long long add_local_days(long long t, int n);

// "Tue 2024-03-05", "20:15", "2024-03-05 20:15" in local time.
std::string local_day(long long t);
std::string local_clock(long long t);
std::string local_date_time(long long t);
// The day a date without a time of day names ("Fri 2024-03-08"): the
// services write release dates as midnight UTC, which a zone west of UTC
// would show as the evening before.
std::string utc_day(long long t);
