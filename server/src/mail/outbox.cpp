#include "mail/outbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "util/encoding.h"

namespace fs = std::filesystem;

namespace pennix::mail {

Outbox::Outbox(std::string dir) : dir_(std::move(dir)) {
  fs::create_directories(dir_);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
}

nlohmann::json Outbox::add(const std::string& to, const std::string& subject,
                           const std::string& link, const std::string& text,
                           const std::string& app_link) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%015lld", static_cast<long long>(ms));
  // The file name sorts by time; the random part keeps two messages of one millisecond apart.
  const std::string id = std::string(stamp) + "-" + util::random_hex(4);
  nlohmann::json msg = {{"id", id},           {"to", to},
                        {"subject", subject}, {"created_at", util::iso_now()},
                        {"link", link},       {"app_link", app_link},
                        {"text", text}};
  std::lock_guard lock(mu_);
  std::ofstream out(fs::path(dir_) / (id + ".json"));
  out << msg.dump(2);
  return msg;
}

std::vector<nlohmann::json> Outbox::list() const {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mu_);
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  }
  std::sort(names.rbegin(), names.rend());
  std::vector<nlohmann::json> out;
  for (const auto& n : names)
    if (auto m = get(n)) out.push_back(std::move(*m));
  return out;
}

std::optional<nlohmann::json> Outbox::get(const std::string& id) const {
  // Ids are ours: digits, a dash and hex; anything else never reaches the file system.
  if (id.empty() || id.size() > 64 || !std::all_of(id.begin(), id.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
      }))
    return std::nullopt;
  std::lock_guard lock(mu_);
  std::ifstream in(fs::path(dir_) / (id + ".json"));
  if (!in) return std::nullopt;
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace pennix::mail
