/*
 * Sends one blocking HTTP POST with libcurl and turns the outcome into a RelayAnswer. The
 * backend's status, content type and body are passed on as they came, error statuses included; an
 * oversized request, a failed transfer or an oversized answer becomes a small JSON message made
 * here.
 */
#include "services/support_relay.h"

#include <curl/curl.h>

namespace pennix::services {
namespace {

constexpr std::size_t kMaxAnswer = 16 * 1024;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto& body = *static_cast<std::string*>(out);
  const std::size_t n = size * count;
  // Returning fewer bytes than were offered makes curl abort the transfer, which ends as the 502
  // below.
  if (body.size() + n > kMaxAnswer) return 0;  // stop: no honest answer is this large
  body.append(data, n);
  return n;
}

// The message is inserted without JSON escaping, so it must hold no quotes, backslashes or control
// characters.
RelayAnswer json_answer(long status, std::string_view message) {
  return {status, "application/json",
          std::string(R"({"message":")") + std::string(message) + "\"}"};
}

}  // namespace

RelayAnswer relay_support(const std::string& backend_url, std::string_view body) {
  if (body.size() > kSupportMaxBody) return json_answer(413, "The message is too large.");
  CURL* curl = curl_easy_init();
  if (!curl) return json_answer(502, "The support service could not be reached.");
  std::string url = backend_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += kSupportPath;
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // curl keeps this pointer without copying, so body must stay alive until the transfer ends; the
  // explicit size is needed because a string_view need not end in a null.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  // type points into memory the curl handle owns, so it is copied before the cleanup.
  RelayAnswer out{status, type ? type : "application/json", std::move(answer)};
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK || status == 0)
    return json_answer(502, "The support service could not be reached.");
  return out;
}

}  // namespace pennix::services
