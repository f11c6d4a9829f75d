/*
 * Checks a support request and writes it to the database. Parsing yields either a complete trimmed
 * message or the text of the first problem found, and storing does no checks of its own, so it
 * relies on a message that came through parsing.
 */
#include "support/support.h"

#include <nlohmann/json.hpp>

namespace pennix::support {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as one.
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // A non-blank exists at this point, so the second search succeeds. For "  hi " first is 2 and
  // last is 3, giving length 2.
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool plausible_email(const std::string& s) {
  const auto at = s.find('@');
  if (at == std::string::npos || at == 0 || s.find('@', at + 1) != std::string::npos) return false;
  const std::string domain = s.substr(at + 1);
  const auto dot = domain.find('.');
  // An empty domain, as in "a@", has no dot and returns before back() is called on it.
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

Parsed fail(std::string why) {
  return Parsed{std::nullopt, std::move(why)};
}

}  // namespace

Parsed parse(std::string_view body) {
  // Checked before parsing, so an oversized body costs no parsing work.
  if (body.size() > kMaxBody) return fail("The message is too large.");
  // With exceptions turned off, malformed JSON comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("The body must be a JSON object.");
  Message m;
  struct Field {
    const char* name;
    std::string* out;
    std::size_t max;
  };
  // The fields point into m, and their order decides which error the sender sees when several are
  // wrong.
  for (const Field& f : {Field{"name", &m.name, kMaxName}, Field{"email", &m.email, kMaxEmail},
                         Field{"message", &m.message, kMaxMessage}}) {
    const auto it = doc.find(f.name);
    if (it == doc.end() || !it->is_string())
      return fail(std::string("`") + f.name + "` is required.");
    *f.out = trim(it->get<std::string>());
    // Tested after trimming, so a field of blanks counts as missing and outer blanks do not use up
    // the length.
    if (f.out->empty()) return fail(std::string("`") + f.name + "` is required.");
    if (utf8_length(*f.out) > f.max)
      return fail(std::string("`") + f.name + "` is longer than " + std::to_string(f.max) +
                  " characters.");
  }
  if (!plausible_email(m.email)) return fail("`email` is not an e-mail address.");
  return Parsed{std::move(m), {}};
}

void store(db::Pool& pool, const Message& message, const std::string& client) {
  auto conn = pool.acquire();
  // The values travel as parameters apart from the SQL text, so quotes in a message cannot alter
  // the statement.
  conn->exec(
      "insert into pennix_private.support_messages (name, email, message, client) "
      "values ($1, $2, $3, $4)",
      {message.name, message.email, message.message, client});
}

}  // namespace pennix::support
