/*
 * Runs one blocking GET through libcurl and hands the response to two caller callbacks as it
 * arrives. CurlHttp::get builds a Transfer on its stack and gives it to both libcurl callbacks,
 * which share its flags: head_sent delivers the head at most once and before any chunk, stopped
 * records that a callback ended the transfer. After the transfer, get uses stopped to tell a
 * caller's stop, which still answers the status, from a transport error.
 */
#include "services/update/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pennix::update {
namespace {

struct Transfer {
  CURL* curl = nullptr;
  const std::function<bool(const HttpHead&)>* on_head = nullptr;
  const std::function<bool(std::span<const std::uint8_t>)>* on_chunk = nullptr;
  bool head_sent = false;
  bool stopped = false;

  bool send_head() {
    // A repeated call answers true, so on_write can call this before each chunk; on_head's refusal
    // is reported just once, by the call that made it.
    if (head_sent) return true;
    head_sent = true;
    HttpHead head;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    // libcurl reports -1 when the length is unknown, as with a chunked response; content_length
    // then stays empty rather than 0.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0)
      head.content_length = static_cast<std::uint64_t>(length);
    return (*on_head)(head);
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  // libcurl passes one header line per call, so a bare line break marks the end of a header block.
  // With redirects this happens once for each response.
  if (line == "\r\n" || line == "\n") {  // end of one response's headers
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) return n;  // a redirect being followed
    if (!t.send_head()) {
      t.stopped = true;
      // Returning fewer bytes than were offered makes libcurl end the transfer with
      // CURLE_WRITE_ERROR.
      return 0;
    }
  }
  return n;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t.send_head() || !(*t.on_chunk)(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) {
    t.stopped = true;
    return 0;
  }
  return n;
}

}  // namespace

Result<long> CurlHttp::get(const std::string& url, const std::vector<std::string>& headers,
                           const std::function<bool(const HttpHead&)>& on_head,
                           const std::function<bool(std::span<const std::uint8_t>)>& on_chunk) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Error{"cannot start an HTTP request"};
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  // libcurl keeps only the pointer to the header list, so the list has to live until the transfer
  // is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(list, &curl_slist_free_all);
  Transfer t{curl.get(), &on_head, &on_chunk};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // No overall limit (a large installer on a slow line), but a stalled transfer ends.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_WRITE_ERROR && t.stopped) return status;  // stopped by a callback
  // An HTTP status such as 404 is no error here and comes back as a value. The error buffer has
  // the more specific text, but libcurl may leave it empty.
  if (rc != CURLE_OK) return Error{*error ? std::string(error) : curl_easy_strerror(rc)};
  // Delivers the head when no callback has yet, for instance for a 3xx answer that has no body and
  // is not followed.
  if (!t.send_head()) return status;
  return status;
}

}  // namespace pennix::update
