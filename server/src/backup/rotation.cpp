/*
 * Turns a moment into a scheduled backup's file name and back, and picks from a list of names the
 * ones to keep. The name is the only record of age: no file times are read, so the writing and
 * parsing formats must stay in step. Names that do not parse drop out of the selection and are
 * absent from the result, so a caller must test a name with the parser before deleting what is not
 * kept.
 */
#include "backup/rotation.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace pennix::backup {

namespace {

constexpr const char* kPrefix = "pennix-";
constexpr const char* kSuffix = ".dump";

}  // namespace

std::string scheduled_backup_name(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(when);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> t{secs - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%04d%02u%02u-%02ld%02ld%02ld%s", kPrefix,
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<long>(t.hours().count()),
                static_cast<long>(t.minutes().count()), static_cast<long>(t.seconds().count()),
                kSuffix);
  return buf;
}

std::optional<std::chrono::sys_seconds> scheduled_backup_time(const std::string& name) {
  using namespace std::chrono;
  // pennix-YYYYMMDD-HHMMSS.dump, digits only where digits belong.
  const std::string prefix = kPrefix, suffix = kSuffix;
  // 7 + 15 + 5 = 27 characters. Testing the length first keeps the compare and substr calls below
  // inside the name.
  if (name.size() != prefix.size() + 15 + suffix.size()) return std::nullopt;
  if (name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  const std::string stamp = name.substr(prefix.size(), 15);
  for (std::size_t i = 0; i < stamp.size(); ++i)
    if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return std::nullopt;
  auto num = [&](std::size_t pos, std::size_t len) { return std::stoi(stamp.substr(pos, len)); };
  const year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(4, 2))},
                           day{static_cast<unsigned>(num(6, 2))}};
  const int h = num(9, 2), m = num(11, 2), s = num(13, 2);
  // Digits alone still allow 30 February, which sys_days would turn into a day in March.
  if (!ymd.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
  return sys_days{ymd} + hours{h} + minutes{m} + seconds{s};
}

std::set<std::string> backups_to_keep(const std::vector<std::string>& file_names) {
  using namespace std::chrono;
  std::vector<std::pair<sys_seconds, std::string>> dated;
  for (const auto& name : file_names)
    if (auto t = scheduled_backup_time(name)) dated.emplace_back(*t, name);
  // Newest first; equal times (impossible for one folder, possible for a caller) by name.
  std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  std::set<std::string> keep;
  // The newest of a period is the first of it met in this order.
  auto keep_newest_per = [&](auto period_of, int periods) {
    std::set<long> seen;
    for (const auto& [t, name] : dated) {
      const long p = period_of(t);
      if (seen.count(p)) continue;
      // A backup from one period too many ends the walk, since those after it are no newer. Both
      // calls fill one set, so the newest backup, which leads its day and its week, is kept once.
      if (static_cast<int>(seen.size()) == periods) break;
      seen.insert(p);
      keep.insert(name);
    }
  };
  keep_newest_per(
      [](sys_seconds t) { return static_cast<long>(floor<days>(t).time_since_epoch().count()); },
      kDailyKept);
  // Weeks start on Monday: 1970-01-01 was a Thursday, so day 0 + 3 is that week's fourth day.
  keep_newest_per(
      [](sys_seconds t) {
        const long d = static_cast<long>(floor<days>(t).time_since_epoch().count());
        // Integer division truncates toward zero, so negative values are shifted by 6 to round
        // down. Monday 1970-01-05 is day 4 and gives 7 / 7 = 1; Sunday 1969-12-28 is day -4 and
        // gives (-1 - 6) / 7 = -1.
        return (d + 3 >= 0 ? (d + 3) / 7 : (d + 3 - 6) / 7);
      },
      kWeeklyKept);
  return keep;
}

}  // namespace pennix::backup
