// Real e-mail delivery over SMTP with libcurl. A plain smtp:// address must upgrade with
// STARTTLS before anything is sent (credentials included); smtps:// starts in TLS. The server's
// certificate is always verified, against the system's store or a given CA file.
#pragma once

#include <optional>
#include <string>

namespace pennix::mail {

struct SmtpSettings {
  std::string url;       // smtp://host:587 or smtps://host:465
  std::string user;      // empty: no authentication
  std::string password;  // never logged
  std::string from;      // envelope and header sender
  std::string ca_file;   // empty: the system's trusted certificates
};

// Checks the settings once at start; returns a message for the user when they cannot work.
std::optional<std::string> check_smtp_settings(const SmtpSettings& s);

// Builds the RFC 5322 message (CRLF line ends, UTF-8 text). `to` must be a validated address.
std::string compose_message(const SmtpSettings& s, const std::string& to,
                            const std::string& subject, const std::string& text);

// Sends one message; returns an error text (without secrets) on failure.
std::optional<std::string> send_smtp(const SmtpSettings& s, const std::string& to,
                                     const std::string& subject, const std::string& text);

}  // namespace pennix::mail
