// when.cpp - dates and durations of the command line (see when.h).
#include "when.h"

#include <stdio.h>
#include <time.h>

namespace {

// Converts between command-line text and Unix seconds, and moves times by local calendar days.
// parse_date reads fixed positions through digits, checks the fields against the calendar and only
// then lets the C library work out the time. The local day functions split a time into calendar
// fields, change them and put them together again, so daylight saving changes are respected. The
// output functions share format, which gives "-" for a time it cannot show.
bool digits(const std::string &s, size_t at, size_t n, int *out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the array; parse_date tests the month before calling.
int days_in(int y, int m) {
  static const int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : k_days[m - 1];
}

std::string format(long long t, const char *fmt, bool utc) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm;
  if (!(utc ? gmtime_r(&tt, &tm) : localtime_r(&tt, &tm))) return "-";
  char buf[64];
  if (strftime(buf, sizeof buf, fmt, &tm) == 0) return "-";
  return buf;
}

}  // namespace

bool parse_date(const std::string &s, long long *t) {
  int y, mo, d, h = 0, mi = 0, se = 0;
  if (!digits(s, 0, 4, &y) || s.size() < 10 || s[4] != '-' ||
      !digits(s, 5, 2, &mo) || s[7] != '-' || !digits(s, 8, 2, &d))
    return false;
  // The next unread position: 10 after the date, 16 after HH:MM, 19 after the seconds.
  size_t at = 10;
  if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
    if (!digits(s, at + 1, 2, &h) || at + 3 >= s.size() || s[at + 3] != ':' ||
        !digits(s, at + 4, 2, &mi))
      return false;
    at += 6;
    if (at < s.size() && s[at] == ':') {
      if (!digits(s, at + 1, 2, &se)) return false;
      at += 3;
    }
  }
  const bool utc = at < s.size() && s[at] == 'Z';
  if (utc) at++;
  // Anything left over, such as "+01:00", makes the text invalid.
  if (at != s.size()) return false;
  // mktime and timegm would quietly turn February 30 into a day in March, so such dates are
  // refused first.
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 ||
      d > days_in(y, mo) || h > 23 || mi > 59 || se > 59)
    return false;
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  // Lets mktime find out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  const long long v = utc ? static_cast<long long>(timegm(&tm))
                          : static_cast<long long>(mktime(&tm));
  // Also needed after the year check: local midnight on 1970-01-01 east of UTC lies before 0. A -1
  // from a failed conversion is refused too.
  if (v < 0 || v > k_time_max) return false;
  *t = v;
  return true;
}

bool parse_duration(const std::string &s, long long *seconds) {
  if (s.size() < 2 || s.size() > 16) return false;
  long long unit;
  switch (s.back()) {
    case 's':
      unit = 1;
      break;
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    case 'w':
      unit = 7 * 86400;
      break;
    default:
      return false;
  }
  long long n = 0;
  for (size_t i = 0; i + 1 < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
    // Checked at each digit, so n cannot overflow however many digits follow.
    if (n > k_time_max) return false;
  }
  // Dividing the limit avoids an overflowing product. "90m" passes and gives 90 * 60 = 5400.
  if (n > k_time_max / unit) return false;
  *seconds = n * unit;
  return true;
}

long long local_midnight(long long t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm;
  if (!localtime_r(&tt, &tm)) return t;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  // Midnight may lie on the other side of a clock change from t, so the flag localtime_r set
  // cannot be kept.
  tm.tm_isdst = -1;
  return static_cast<long long>(mktime(&tm));
}

long long add_local_days(long long t, int n) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm;
  if (!localtime_r(&tt, &tm)) return t + n * 86400LL;
  // The day may leave the month, as mktime carries it over: January 31 plus 1 is day 32, which
  // becomes February 1.
  tm.tm_mday += n;
  tm.tm_isdst = -1;
  return static_cast<long long>(mktime(&tm));
}

std::string local_day(long long t) { return format(t, "%a %Y-%m-%d", false); }
std::string local_clock(long long t) { return format(t, "%H:%M", false); }
std::string local_date_time(long long t) {
  return format(t, "%Y-%m-%d %H:%M", false);
}
std::string utc_day(long long t) { return format(t, "%a %Y-%m-%d", true); }
