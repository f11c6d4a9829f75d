/*
 * Gives the backup suites a real sign-in over HTTP and a direct look at the tables underneath.
 * sign_in asks for a magic link, reads it from the backend's own outbox with the owner's cookie
 * and trades its token for an access token, which rest_headers then sends. folder_conninfo and
 * all_rows go past the REST layer to the folder's PostgreSQL, so that server must be running.
 */
#include "backup_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "db/pg.h"

using nlohmann::json;

namespace pennix::testing {

httplib::Headers rest_headers(const std::string& token,
                              std::vector<std::pair<std::string, std::string>> extra) {
  httplib::Headers h = {{"apikey", kPublishableKey}};
  // Without a token only the API key goes out, as sign_in needs before it has one.
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  for (auto& [k, v] : extra) h.emplace(k, v);
  return h;
}

SignedIn sign_in(const BackendProcess& backend, const std::string& email) {
  auto c = backend.client();
  auto r =
      c.Post("/auth/v1/otp", rest_headers(""), json{{"email", email}}.dump(), "application/json");
  if (!r || r->status != 200) throw std::runtime_error("sign-in e-mail refused");
  auto mail = c.Get("/_mail/messages.json", {{"Cookie", backend.owner_cookie()}});
  std::string link;
  for (auto& m : json::parse(mail->body))
    if (m["to"] == email) link = m["link"];
  const auto pos = link.find("token=");
  if (pos == std::string::npos) throw std::runtime_error("no sign-in link for " + email);
  // For "?token=abc&type=x" this takes "abc"; with no & or # after it, the length wraps to a huge
  // number and substr stops at the end.
  const std::string token = link.substr(pos + 6, link.find_first_of("&#", pos) - pos - 6);
  auto v = c.Post("/auth/v1/verify", rest_headers(""),
                  json{{"token_hash", token}, {"type", "magiclink"}}.dump(), "application/json");
  if (!v || v->status != 200) throw std::runtime_error("sign-in link refused");
  json s = json::parse(v->body);
  return {s["user"]["id"], s["access_token"]};
}

std::string folder_conninfo(const std::string& data_dir) {
  return "host=" + data_dir + "/pg port=5432 user=postgres dbname=postgres";
}

std::map<std::string, std::vector<std::string>> all_rows(const std::string& conninfo) {
  db::Connection conn(conninfo);
  // Ordinary tables only; the escaped underscore keeps out pg_catalog but not a schema merely
  // starting with "pg".
  auto tables = conn.exec(
      "select n.nspname, c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
      "where c.relkind = 'r' and n.nspname not like 'pg\\_%' and n.nspname <> "
      "'information_schema'");
  std::map<std::string, std::vector<std::string>> out;
  for (int i = 0; i < db::rows(tables); ++i) {
    const std::string name =
        db::quote_ident(db::value(tables, i, 0)) + "." + db::quote_ident(db::value(tables, i, 1));
    // Sorting by the rows' text makes two copies comparable whatever their order on disk.
    auto r = conn.exec("select t::text from " + name + " t order by 1");
    // operator[] makes the entry even for an empty table, so it still counts.
    auto& rows = out[db::value(tables, i, 0) + "." + db::value(tables, i, 1)];
    for (int k = 0; k < db::rows(r); ++k) rows.push_back(db::value(r, k, 0));
  }
  return out;
}

std::string temporary_folder(const std::string& stem) {
  std::string tmpl = "/tmp/pennix-" + stem + "-XXXXXX";
  // mkdtemp writes the final name into tmpl itself.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace pennix::testing
