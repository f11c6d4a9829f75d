/*
 * Sends one JSON body by HTTPS POST through a libcurl easy handle and reports the end of it as an
 * AttemptResult. post_json trims and checks the URL, configures the handle and blocks in
 * curl_easy_perform, which calls back into open_socket, on_progress and discard as the transfer
 * runs. The first two share a Context on post_json's stack: it carries the options and the cancel
 * flag in, and the refusal reason and the count of permitted addresses out. Once the transfer has
 * ended, that record tells a forbidden address from an ordinary network failure.
 */
#include "webhooks/delivery.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <memory>

#include "webhooks/address_policy.h"

namespace pennix::webhooks {

namespace {

struct Context {
  const DeliveryOptions* options;
  const std::atomic<bool>* cancel;
  std::string refused;  // why the last address offered to connect to was refused
  int allowed = 0;      // addresses that passed the check and were connected to
};

// Runs for every address libcurl is about to connect to, after its own resolution: the check
// applies to the address actually used, whatever the name resolved to.
curl_socket_t open_socket(void* clientp, curlsocktype purpose, curl_sockaddr* address) {
  auto* ctx = static_cast<Context*>(clientp);
  if (purpose != CURLSOCKTYPE_IPCXN) {
    ctx->refused = "unexpected socket";
    return CURL_SOCKET_BAD;
  }
  const AddressClass c = classify(&address->addr);
  if (!delivery_allowed(c, ctx->options->allow_private)) {
    ctx->refused = std::string("address not allowed (") + describe(c) + ")";
    return CURL_SOCKET_BAD;
  }
  // Counted before socket() runs, so a permitted address that then fails to open or connect ends
  // as Failed, not Refused.
  ++ctx->allowed;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int on_progress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<Context*>(clientp)->cancel->load() ? 1 : 0;
}

// The answer's body is not used: read and dropped, whatever its size or content.
size_t discard(char*, size_t size, size_t n, void*) {
  // libcurl takes any other count as a write error and would fail the transfer.
  return size * n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Only absolute https addresses with a host are ever requested.
bool is_https_url(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  // Flags of 0 let libcurl neither guess nor default a scheme, so "example.com/hook" fails here.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const bool https = std::string(scheme) == "https";
  curl_free(scheme);
  return https;
}

}  // namespace

void global_init() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

AttemptResult post_json(const std::string& typed_url, const std::string& body,
                        const std::vector<std::string>& headers, const DeliveryOptions& options,
                        const std::atomic<bool>& cancel) {
  AttemptResult result;
  // Blanks around an address are not part of it (the interface's URL parser drops them too).
  const auto first = typed_url.find_first_not_of(" \t\r\n\f");
  const std::string url =
      first == std::string::npos
          ? std::string()
          : typed_url.substr(first, typed_url.find_last_not_of(" \t\r\n\f") - first + 1);
  if (!is_https_url(url)) {
    result.outcome = Outcome::Refused;
    result.error = "webhook address is not an https URL";
    return result;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "cannot create a request";
    return result;
  }
  Context ctx{&options, &cancel, {}};
  std::unique_ptr<curl_slist, SlistDeleter> list;
  // The append returns the list's head, so release() must give up ownership first, or reset()
  // would free the nodes still in use.
  for (const auto& h : headers) list.reset(curl_slist_append(list.release(), h.c_str()));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A redirect is therefore an answer like any other: a 302 ends as Failed with "HTTP status 302".
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Through a proxy, open_socket would be checking the proxy's address instead of the receiver's.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &ctx);
  // on_progress is called only with this at 0; otherwise cancel would go unnoticed during a
  // transfer.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  // Keeps libcurl from using signals for timeouts, which do not mix with several delivery threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so body must outlive the perform call; the
  // explicit size lets it hold NUL bytes.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "pennix-backend-webhook/1");

  const CURLcode rc = curl_easy_perform(c);
  // A request that completed before the flag was noticed keeps its real outcome.
  if (rc == CURLE_ABORTED_BY_CALLBACK && cancel.load()) {
    result.outcome = Outcome::Cancelled;
    result.error = "backend stopping";
    return result;
  }
  // Read before rc is judged, since a transfer can fail after the status line arrived; it stays 0
  // when there was no answer.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  if (rc != CURLE_OK) {
    // With one address refused and another permitted but unreachable, allowed is 1 and the result
    // is Failed, which the worker may retry.
    if (!ctx.refused.empty() && ctx.allowed == 0) {
      // Every address the name gave was refused.
      result.outcome = Outcome::Refused;
      result.error = ctx.refused;
    } else {
      result.outcome = Outcome::Failed;
      result.error = curl_easy_strerror(rc);
    }
    return result;
  }
  if (result.status >= 200 && result.status < 300) {
    result.outcome = Outcome::Delivered;
  } else {
    result.outcome = Outcome::Failed;
    result.error = "HTTP status " + std::to_string(result.status);
  }
  return result;
}

}  // namespace pennix::webhooks
