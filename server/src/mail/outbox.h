// Local e-mail outbox: sign-in messages are kept in the database (pennix_private.mail_outbox)
// instead of being delivered, so every backend on one database lists the same messages on its
// /_mail pages. Messages that older versions wrote as files are moved into the table.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "db/pg.h"

namespace pennix::mail {

class Outbox {
 public:
  explicit Outbox(db::Pool& pool);
  // Stores one message; returns it as {id, to, subject, created_at, link, app_link, text}.
  // `app_link` is the same sign-in as a pennix: address (empty when there is none).
  nlohmann::json add(const std::string& to, const std::string& subject, const std::string& link,
                     const std::string& text, const std::string& app_link = {});
  std::vector<nlohmann::json> list() const;  // newest first
  std::optional<nlohmann::json> get(const std::string& id) const;

 private:
  db::Pool& pool_;
};

// Moves the messages a file outbox kept in `dir` (one JSON file each) into the table, keeping
// their ids and times; each file is removed only once its row is committed, and a file that
// cannot be read is left where it is. Returns how many were moved.
int import_outbox_folder(db::Connection& conn, const std::string& dir);

// Whether `id` has the form of an outbox id (digits, dashes and hex).
bool valid_outbox_id(const std::string& id);

}  // namespace pennix::mail
