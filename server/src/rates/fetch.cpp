/*
 * Performs one bounded GET with libcurl and hands back either a complete body or a reason. The
 * address is parsed first, and only then is a transfer set up whose callbacks share one Context on
 * the stack of the call: the write callback gathers the body and enforces the size limit, the
 * progress callback watches the cancel flag. Afterwards the causes of failure are told apart in
 * order (cancellation, size, other curl errors, HTTP status), and the body is moved out only when
 * none applies.
 */
#include "rates/fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pennix::rates {

namespace {

struct Context {
  std::string body;
  std::size_t max_bytes;
  // Set by collect, because curl reports a refused write only as a general write error.
  bool too_large = false;
  const std::atomic<bool>* cancel;
};

// Returning fewer bytes than were offered makes curl abort the transfer. The test comes before the
// append, so the body never grows past max_bytes; exactly max_bytes still passes.
size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* ctx = static_cast<Context*>(user);
  if (ctx->body.size() + size * n > ctx->max_bytes) {
    ctx->too_large = true;
    return 0;
  }
  ctx->body.append(data, size * n);
  return size * n;
}

// A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Context*>(user)->cancel->load() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// curl allocates the text, so it is copied and then released with curl_free. A part the address
// lacks gives nullopt.
std::optional<std::string> part(CURLU* u, CURLUPart which) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, 0) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

// With no flags set, curl does not guess a scheme, so "host/path" gives null.
std::unique_ptr<CURLU, UrlDeleter> parse(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
  return u;
}

}  // namespace

bool valid_source_url(const std::string& url) {
  auto u = parse(url);
  if (!u) return false;
  const auto scheme = part(u.get(), CURLUPART_SCHEME);
  const auto host = part(u.get(), CURLUPART_HOST);
  return scheme && (*scheme == "http" || *scheme == "https") && host && !host->empty();
}

std::string source_for_log(const std::string& url) {
  auto u = parse(url);
  if (!u) return "(unusable address)";
  const auto scheme = part(u.get(), CURLUPART_SCHEME);
  const auto host = part(u.get(), CURLUPART_HOST);
  return (scheme ? *scheme : "?") + "://" + (host ? *host : "?");
}

Fetched fetch(const std::string& url, const FetchOptions& options,
              const std::atomic<bool>& cancel) {
  // Several threads may fetch at once, but the global set-up must run a single time before any
  // handle is made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Fetched out;
  if (!valid_source_url(url)) {
    out.error = "the rates address is not an http or https URL";
    return out;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    out.error = "cannot create a request";
    return out;
  }
  Context ctx{{}, options.max_bytes, false, &cancel};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A source may move its file; it may not move it off https.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsafe in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  // Stops early when the source announces too large a length; collect covers answers that announce
  // none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ctx);
  // Progress callbacks are off by default; without this line on_progress would not run and cancel
  // would go unnoticed.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "pennix-backend-rates/1");

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_ABORTED_BY_CALLBACK && cancel.load()) {
    out.error = "backend stopping";
    return out;
  }
  if (ctx.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    out.error = "the answer is larger than " + std::to_string(options.max_bytes) + " bytes";
    return out;
  }
  if (rc != CURLE_OK) {
    out.error = curl_easy_strerror(rc);
    return out;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // curl counts a delivered 404 page as success, so the status needs its own test.
  if (status < 200 || status > 299) {
    out.error = "HTTP status " + std::to_string(status);
    return out;
  }
  out.body = std::move(ctx.body);
  return out;
}

}  // namespace pennix::rates
