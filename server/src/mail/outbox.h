// Local e-mail outbox: messages are written as JSON files into a folder instead of being
// delivered, and listed newest first for the /_mail pages.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pennix::mail {

class Outbox {
 public:
  explicit Outbox(std::string dir);
  // Stores one message; returns it as {id, to, subject, created_at, link, app_link, text}.
  // `app_link` is the same sign-in as a pennix: address (empty when there is none).
  nlohmann::json add(const std::string& to, const std::string& subject, const std::string& link,
                     const std::string& text, const std::string& app_link = {});
  std::vector<nlohmann::json> list() const;  // newest first
  std::optional<nlohmann::json> get(const std::string& id) const;

 private:
  std::string dir_;
  mutable std::mutex mu_;
};

}  // namespace pennix::mail
