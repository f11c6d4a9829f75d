// The support form's messages: what a request must hold, and where it is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/pg.h"

namespace pennix::support {

inline constexpr std::size_t kMaxBody = 64 * 1024;
inline constexpr std::size_t kMaxName = 200;
inline constexpr std::size_t kMaxEmail = 320;
inline constexpr std::size_t kMaxMessage = 5000;

struct Message {
  std::string name;
  std::string email;
  std::string message;
};

struct Parsed {
  std::optional<Message> message;
  std::string error;  // set when `message` is empty: what is wrong, for the sender
};

// Reads a JSON body {name, email, message}: all three non-blank strings within their lengths
// (counted in characters), the address plausibly an e-mail address. Surrounding blanks are trimmed.
Parsed parse(std::string_view body);

// Keeps a message; `client` is the sender's address as the server saw it.
void store(db::Pool& pool, const Message& message, const std::string& client);

}  // namespace pennix::support
