// Calendar dates in the proleptic Gregorian calendar, and the backend's today.
#include <cstdio>
#include <ctime>

#include "interpreter.h"
#include "sentence.h"

namespace pennix::functions {

namespace detail {

// A year divisible by 100 is leap only if 400 divides it too: 1900 is not, 2000 is.
static bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// `m` must be 1 to 12, as it indexes the table unchecked; parse_iso_date tests the month before
// calling.
int month_days(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}
}  // namespace detail

using detail::month_days;

namespace {

// days since 1970-01-01 (proleptic Gregorian)
long days_from_civil(int y, int m, int d) {
  // January and February count with the year before, which puts the leap day last in the shifted
  // year: 2024-02-29 falls in 2023.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down; this keeps
  // `yoe` within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Months count from March as 0, and (153 * month + 2) / 5 is the number of days before that
  // month: April gives 155 / 5 = 31.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years are 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}
CivilDate civil_from_days(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(y + (m <= 2)), m, d};
}

}  // namespace

std::string CivilDate::iso() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

// The day depends on the time zone of the process, not on UTC.
CivilDate civil_today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

CivilDate add_days(CivilDate d, int days) {
  return civil_from_days(days_from_civil(d.year, d.month, d.day) + days);
}

// Sunday is 0. Day 0, 1970-01-01, gives 4, a Thursday; the second branch keeps earlier days
// positive, so -5 gives 6, a Saturday.
int weekday_of(CivilDate d) {
  long z = days_from_civil(d.year, d.month, d.day);
  return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

std::optional<CivilDate> parse_iso_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  int m = (s[5] - '0') * 10 + (s[6] - '0');
  int d = (s[8] - '0') * 10 + (s[9] - '0');
  // The order matters: the month is proven valid before month_days reads its table. "2023-02-29"
  // is refused here.
  if (m < 1 || m > 12 || d < 1 || d > month_days(y, m)) return std::nullopt;
  return CivilDate{y, m, d};
}

}  // namespace pennix::functions
