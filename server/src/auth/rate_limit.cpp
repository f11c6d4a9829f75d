/*
 * Parses limits written as count/seconds, and grants or refuses e-mail slots by counting rows in a
 * table. A request for a slot takes a lock, deletes rows too old for either limit, counts the rest
 * by address and by client, and inserts its own row only when both counts are below their limits.
 * The caller must have a transaction open: the lock lasts until that transaction ends, and without
 * one it would be gone before the count.
 */
#include "auth/rate_limit.h"

#include <algorithm>
#include <cctype>

namespace pennix::auth {

std::optional<RateLimit> parse_rate_limit(const std::string& text) {
  const auto slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return std::nullopt;
  const std::string n = text.substr(0, slash), s = text.substr(slash + 1);
  auto digits = [](const std::string& v) {
    // Nine digits keep std::stoi in range: 999999999 fits a 32-bit int, a ten-digit number may
    // not.
    return v.size() <= 9 &&
           std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  if (!digits(n) || !digits(s)) return std::nullopt;
  RateLimit r{std::stoi(n), std::stoi(s)};
  if (r.count < 1 || r.seconds < 1 || r.seconds > 7 * 24 * 3600) return std::nullopt;
  return r;
}

RateVerdict take_email_slot(db::Connection& c, const std::string& email, const std::string& client,
                            RateLimit per_address, RateLimit per_client) {
  // One lock for every sign-in e-mail request of the database: backends sharing it take turns,
  // so two requests can never both see the last free slot.
  c.exec("select pg_advisory_xact_lock(4242002)");
  // Both limits count the same rows, so the longer window decides what may go: with 5/600 and
  // 20/3600 rows are kept for an hour.
  const int longest = std::max(per_address.seconds, per_client.seconds);
  c.exec(
      "delete from auth.email_rate_events where created_at < clock_timestamp() - "
      "make_interval(secs => $1::int)",
      {std::to_string(longest)});
  // The columns are address count, address wait, client count and client wait. With a window of
  // 600 seconds and an oldest row 590 seconds old, the wait is 10. clock_timestamp() moves on
  // while the lock is awaited, whereas now() would stay at the transaction's start.
  auto r = c.exec(
      "select (select count(*) from auth.email_rate_events where email = $1 and created_at > "
      "clock_timestamp() - make_interval(secs => $2::int)), "
      "(select ceil(extract(epoch from min(created_at) + make_interval(secs => $2::int) - "
      "clock_timestamp()))::int from auth.email_rate_events where email = $1 and created_at > "
      "clock_timestamp() - make_interval(secs => $2::int)), "
      "(select count(*) from auth.email_rate_events where client = $3 and created_at > "
      "clock_timestamp() - make_interval(secs => $4::int)), "
      "(select ceil(extract(epoch from min(created_at) + make_interval(secs => $4::int) - "
      "clock_timestamp()))::int from auth.email_rate_events where client = $3 and created_at > "
      "clock_timestamp() - make_interval(secs => $4::int))",
      {email, std::to_string(per_address.seconds), client, std::to_string(per_client.seconds)});
  auto retry = [&](int col) {
    // A wait of zero or less is raised to 1, so a refused caller is not told to retry at once.
    const std::string v = db::value(r, 0, col);
    return std::max(1, v.empty() ? 1 : std::stoi(v));
  };
  // The client's limit is tested first, so it is the one reported when both are used up.
  if (std::stoll(db::value(r, 0, 2)) >= per_client.count)
    return {RateVerdict::client_limited, retry(3)};
  if (std::stoll(db::value(r, 0, 0)) >= per_address.count)
    return {RateVerdict::address_limited, retry(1)};
  c.exec("insert into auth.email_rate_events (email, client, created_at) values ($1, $2, "
         "clock_timestamp())",
         {email, client});
  return {};
}

}  // namespace pennix::auth
