/*
 * Sends one plain-text message per call through libcurl, after building its headers and body as a
 * single string. The settings check is separate and expected to run beforehand, because the
 * sending path does not repeat its tests. send_smtp refuses line breaks in the recipient and
 * subject, composes the message, then lets libcurl pull it through read_body, with a Reader
 * remembering how far it got. Success is an empty optional and failure is a text, in the check as
 * well as in the sending.
 */
#include "mail/smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "util/encoding.h"

namespace pennix::mail {

namespace {

// call_once makes concurrent first senders wait until libcurl's process-wide setup has finished,
// and later calls skip it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool has_line_break(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

// The time is broken down in UTC, which is what makes the fixed +0000 correct. Day and month names
// follow the C locale, which is English unless the program calls setlocale.
std::string rfc5322_date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

// The address part of "Name <a@b>" or the whole text.
std::string bare_address(const std::string& from) {
  // For "Name <a@b>" open is 5 and close is 9, so three characters from position 6 are taken:
  // "a@b".
  auto open = from.rfind('<');
  auto close = from.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return from.substr(open + 1, close - open - 1);
  return from;
}

// Points at the message without owning it, so the string must live until the transfer ends. pos
// stays at or below its size.
struct Reader {
  const std::string* data;
  std::size_t pos = 0;
};

// libcurl calls this repeatedly, and a return of 0 marks the end of the message. With 100 bytes
// and room for 64, the calls return 64, 36 and 0.
size_t read_body(char* out, size_t size, size_t n, void* user) {
  auto* r = static_cast<Reader*>(user);
  const std::size_t room = size * n;
  const std::size_t left = r->data->size() - r->pos;
  const std::size_t take = std::min(room, left);
  std::memcpy(out, r->data->data() + r->pos, take);
  r->pos += take;
  return take;
}

}  // namespace

std::optional<std::string> check_smtp_settings(const SmtpSettings& s) {
  if (s.url.rfind("smtp://", 0) != 0 && s.url.rfind("smtps://", 0) != 0)
    return "PENNIX_SMTP_URL must start with smtp:// (STARTTLS) or smtps://";
  const auto authority = s.url.substr(s.url.find("://") + 3);
  if (authority.substr(0, authority.find('/')).find('@') != std::string::npos)
    return "PENNIX_SMTP_URL must not hold credentials: use PENNIX_SMTP_USER and "
           "PENNIX_SMTP_PASSWORD";
  if (s.from.empty()) return "PENNIX_SMTP_FROM (the sender address) is required with SMTP";
  if (has_line_break(s.from) || has_line_break(s.user) || has_line_break(s.url))
    return "SMTP settings must not contain line breaks";
  // True when exactly one of the two is empty.
  if (s.user.empty() != s.password.empty())
    return "PENNIX_SMTP_USER and PENNIX_SMTP_PASSWORD go together";
  return std::nullopt;
}

// Pastes the sender, recipient and subject into the headers as they are, so the caller must have
// ruled out line breaks in them.
std::string compose_message(const SmtpSettings& s, const std::string& to,
                            const std::string& subject, const std::string& text) {
  std::string body;
  // Bare line feeds become CRLF; a CR alone is dropped.
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      body += "\r\n";
    else
      body += c;
  }
  // The size test comes first because size() - 2 would wrap around on a shorter body. "a\nb" ends
  // as "a\r\nb\r\n", and an empty text becomes one CRLF.
  if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0) body += "\r\n";
  const std::string domain = [&] {
    const std::string addr = bare_address(s.from);
    auto at = addr.rfind('@');
    return at == std::string::npos ? std::string("localhost") : addr.substr(at + 1);
  }();
  return "Date: " + rfc5322_date() + "\r\nFrom: " + s.from + "\r\nTo: <" + to +
         ">\r\nSubject: " + subject + "\r\nMessage-ID: <" + util::random_hex(16) + "@" + domain +
         ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: 8bit\r\n\r\n" +
         body;
}

std::optional<std::string> send_smtp(const SmtpSettings& s, const std::string& to,
                                     const std::string& subject, const std::string& text) {
  if (has_line_break(to) || has_line_break(subject)) return "refused a header with a line break";
  global_init();
  CURL* h = curl_easy_init();
  if (!h) return "libcurl could not start";
  const std::string message = compose_message(s, to, subject, text);
  Reader reader{&message};
  std::string from = "<";
  from += bare_address(s.from);
  from += '>';
  std::string rcpt = "<";
  rcpt += to;
  rcpt += '>';
  // libcurl does not copy this list, so it is freed after the transfer. The message, reader and
  // error buffer are locals for the same reason: they must outlast curl_easy_perform.
  curl_slist* rcpts = curl_slist_append(nullptr, rcpt.c_str());
  char err[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, s.url.c_str());
  // STARTTLS is required on smtp://: no credential or message ever goes out in the clear.
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name, in addition to the chain check
  // above.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, s.ca_file.c_str());
  if (!s.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, s.password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpts);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_body);
  curl_easy_setopt(h, CURLOPT_READDATA, &reader);
  // Makes libcurl send a message body, which it fetches through the read callback.
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
  // Limits the whole transfer in seconds, including the connection phase limited above.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  const CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(rcpts);
  curl_easy_cleanup(h);
  if (rc == CURLE_OK) return std::nullopt;
  // The buffer starts empty, so the detail is appended just when libcurl wrote one.
  return std::string(curl_easy_strerror(rc)) + (err[0] ? std::string(": ") + err : "");
}

}  // namespace pennix::mail
