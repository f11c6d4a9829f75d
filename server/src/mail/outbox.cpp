/*
 * Keeps messages as rows of one PostgreSQL table and hands them back as JSON objects. The class
 * methods borrow a connection from the pool, while the folder import works on a connection its
 * caller passes in. New and imported messages go through the same insert statement, which skips an
 * id already present, so importing one file twice adds nothing. An id is either built from the
 * clock or taken from a file name, and the same form check guards both the lookup and the import.
 */
#include "mail/outbox.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "util/encoding.h"

namespace fs = std::filesystem;

namespace pennix::mail {

namespace {

// row_json reads these columns by position, so a change of order here needs the same change there.
// The time is turned to UTC text with milliseconds, such as 2024-05-01T09:30:00.000Z.
const char* kColumns =
    "id, recipient, subject, "
    "to_char(created_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), link, app_link, "
    "body";

nlohmann::json row_json(const db::Result& r, int i) {
  return {{"id", db::value(r, i, 0)},         {"to", db::value(r, i, 1)},
          {"subject", db::value(r, i, 2)},    {"created_at", db::value(r, i, 3)},
          {"link", db::value(r, i, 4)},       {"app_link", db::value(r, i, 5)},
          {"text", db::value(r, i, 6)}};
}

const char* kInsertSql =
    "insert into pennix_private.mail_outbox (id, recipient, subject, created_at, link, app_link, "
    "body) values ($1, $2, $3, $4::timestamptz, $5, $6, $7) on conflict (id) do nothing";

}  // namespace

// Dots and slashes fail the test, and so do capital letters: "00ab-1f" passes, "00AB" and "../x"
// do not.
bool valid_outbox_id(const std::string& id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
  });
}

// Holds the pool by reference, so the pool must outlive this object.
Outbox::Outbox(db::Pool& pool) : pool_(pool) {}

nlohmann::json Outbox::add(const std::string& to, const std::string& subject,
                           const std::string& link, const std::string& text,
                           const std::string& app_link) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  char stamp[32];
  // Zero padding to 15 digits makes text order equal time order: 1700000000000 becomes
  // 001700000000000. list() relies on it for newest first.
  std::snprintf(stamp, sizeof stamp, "%015lld", static_cast<long long>(ms));
  // The id sorts by time; the random part keeps two messages of one millisecond apart.
  const std::string id = std::string(stamp) + "-" + util::random_hex(4);
  const std::string created = util::iso_now();
  auto lease = pool_.acquire();
  lease->exec(kInsertSql, {id, to, subject, created, link, app_link, text});
  return {{"id", id},           {"to", to},     {"subject", subject},   {"created_at", created},
          {"link", link},       {"app_link", app_link}, {"text", text}};
}

std::vector<nlohmann::json> Outbox::list() const {
  auto lease = pool_.acquire();
  auto r = lease->exec(std::string("select ") + kColumns +
                       " from pennix_private.mail_outbox order by id desc");
  std::vector<nlohmann::json> out;
  for (int i = 0; i < db::rows(r); ++i) out.push_back(row_json(r, i));
  return out;
}

std::optional<nlohmann::json> Outbox::get(const std::string& id) const {
  // A malformed id gives the same answer as an unknown one, without taking a connection.
  if (!valid_outbox_id(id)) return std::nullopt;
  auto lease = pool_.acquire();
  auto r = lease->exec(
      std::string("select ") + kColumns + " from pennix_private.mail_outbox where id = $1", {id});
  if (db::rows(r) == 0) return std::nullopt;
  return row_json(r, 0);
}

int import_outbox_folder(db::Connection& conn, const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return 0;
  int moved = 0;
  for (auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".json") continue;
    const std::string id = entry.path().stem().string();
    if (!valid_outbox_id(id)) continue;
    nlohmann::json m;
    try {
      std::ifstream in(entry.path());
      m = nlohmann::json::parse(in);
    } catch (const std::exception&) {
      continue;  // not ours, or damaged: left for the operator
    }
    // A missing or non-string member reads as an empty string, so it does not stop the import.
    auto text = [&](const char* key) {
      return m.contains(key) && m[key].is_string() ? m[key].get<std::string>() : std::string();
    };
    std::string created = text("created_at");
    if (created.empty()) created = util::iso_now();
    auto insert = [&](const std::string& at) {
      conn.exec(kInsertSql, {id, text("to"), text("subject"), at, text("link"), text("app_link"),
                             text("text")});
    };
    try {
      insert(created);
    } catch (const db::PgError& e) {
      // SQLSTATE class 22 covers data errors such as an unreadable timestamp. Other errors, and a
      // second failure, leave the function with this file still in place.
      if (e.sqlstate.rfind("22", 0) != 0) throw;
      insert(util::iso_now());  // a time that does not read as one: the message is kept anyway
    }
    fs::remove(entry.path(), ec);
    ++moved;
  }
  fs::remove(dir, ec);  // only when empty
  return moved;
}

}  // namespace pennix::mail
