/*
 * Sends blocking libcurl requests to a configured endpoint: a recording as a multipart upload, or
 * two chat messages as JSON. Each public function fills its own Curl holder with a body and any
 * headers of its own, then passes it to perform, which adds the common options, sends the request
 * and returns the body of a 2xx answer. The caller then picks one string out of that JSON.
 * Transport errors, other statuses and answers of the wrong shape give nullopt with a message in
 * `error`.
 */
#include "remote.h"

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>

namespace pennix::functions {
namespace {

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // The check comes before the append, so the body never grows past 8 MiB. Returning fewer bytes
  // than were delivered makes curl abort the transfer, which perform sees as a failed return code.
  if (out->size() + size * n > 8 * 1024 * 1024)
    return 0;  // an answer this large is not a transcript
  out->append(data, size * n);
  return size * n;
}

void global_init() {
  static std::once_flag once;
  // This has to run before a Curl is constructed, since its member initialiser already calls
  // curl_easy_init; call_once also makes concurrent first requests wait for the setup to finish.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string join_url(const std::string& base, const char* path) {
  // Trailing slashes are dropped because the paths passed in start with one: a base ending in
  // `/v1/` and `/chat/completions` join with a single slash.
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + path;
}

// Owns the handle and what is attached to it. curl keeps only pointers to the header list and the
// mime tree, so both must live until the transfer is over. Pass it by reference: a copy would free
// the same pointers twice.
struct Curl {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  ~Curl() {
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
};

std::optional<std::string> perform(Curl& c, const RemoteEndpoint& ep, const std::string& url,
                                   std::string& error) {
  std::string body;
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed, so a 3xx answer fails the status check below and the request goes
  // only to the configured URL.
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for timeouts, which matters in a process with several threads.
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_TIMEOUT, ep.timeout_seconds);
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &body);
  if (!ep.api_key.empty()) {
    std::string auth = "Authorization: Bearer " + ep.api_key;
    // curl copies the string, so `auth` may go out of scope; appending keeps headers the caller
    // has already added.
    c.headers = curl_slist_append(c.headers, auth.c_str());
  }
  if (c.headers) curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);
  CURLcode rc = curl_easy_perform(c.h);
  if (rc != CURLE_OK) {
    error = std::string("the remote service could not be reached: ") + curl_easy_strerror(rc);
    return std::nullopt;
  }
  long status = 0;
  curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status);
  // curl reports success for any completed HTTP exchange, including a 404 or 500, so the status
  // needs its own check.
  if (status < 200 || status > 299) {
    error = "the remote service answered with status " + std::to_string(status);
    return std::nullopt;
  }
  return body;
}

}  // namespace

std::optional<std::string> remote_transcribe(const RemoteEndpoint& ep, std::string_view audio,
                                             const std::string& filename,
                                             const std::string& mime_type,
                                             const std::string& language,
                                             const std::vector<std::string>& hints,
                                             std::string& error) {
  global_init();
  Curl c;
  if (!c.h) {
    error = "no HTTP client";
    return std::nullopt;
  }
  c.mime = curl_mime_init(c.h);
  auto* part = curl_mime_addpart(c.mime);
  curl_mime_name(part, "file");
  // curl copies the bytes here, so the audio view need not outlive this call.
  curl_mime_data(part, audio.data(), audio.size());
  curl_mime_filename(part, filename.empty() ? "recording.webm" : filename.c_str());
  if (!mime_type.empty()) curl_mime_type(part, mime_type.c_str());
  auto field = [&](const char* name, const std::string& value) {
    auto* p = curl_mime_addpart(c.mime);
    curl_mime_name(p, name);
    curl_mime_data(p, value.c_str(), CURL_ZERO_TERMINATED);
  };
  field("model", ep.model.empty() ? std::string("whisper-large-v3") : ep.model);
  field("response_format", "json");
  // For `auto` or an empty language the field is left out, so none is imposed on the service.
  if (!language.empty() && language != "auto") field("language", language);
  if (!hints.empty()) {
    std::string prompt;
    for (const auto& h : hints) {
      if (!prompt.empty()) prompt += ", ";
      prompt += h;
    }
    field("prompt", prompt);
  }
  curl_easy_setopt(c.h, CURLOPT_MIMEPOST, c.mime);
  auto body = perform(c, ep, join_url(ep.base_url, "/audio/transcriptions"), error);
  if (!body) return std::nullopt;
  auto j = nlohmann::json::parse(*body, nullptr, false);
  // The order matters: parsing without exceptions yields a discarded value on bad JSON, and
  // `j["text"]` is read only once j is known to be an object with that key.
  if (j.is_discarded() || !j.is_object() || !j.contains("text") || !j["text"].is_string()) {
    error = "the remote transcription answer has no text";
    return std::nullopt;
  }
  return j["text"].get<std::string>();
}

std::optional<std::string> remote_chat_json(const RemoteEndpoint& ep, const std::string& system,
                                            const std::string& user, std::string& error) {
  global_init();
  Curl c;
  if (!c.h) {
    error = "no HTTP client";
    return std::nullopt;
  }
  nlohmann::json req = {
      {"model", ep.model},
      {"temperature", 0},
      {"response_format", {{"type", "json_object"}}},
      {"messages", nlohmann::json::array({{{"role", "system"}, {"content", system}},
                                          {{"role", "user"}, {"content", user}}})}};
  std::string payload = req.dump();
  c.headers = curl_slist_append(c.headers, "Content-Type: application/json");
  // curl does not copy this buffer, so `payload` must stay alive and unchanged until perform
  // returns.
  curl_easy_setopt(c.h, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(c.h, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  auto body = perform(c, ep, join_url(ep.base_url, "/chat/completions"), error);
  if (!body) return std::nullopt;
  auto j = nlohmann::json::parse(*body, nullptr, false);
  try {
    if (!j.is_discarded()) {
      // A missing key, an empty `choices` array or a wrong type makes `at` throw; the catch
      // swallows that, and such answers end in the same error below as bad JSON or non-string
      // content.
      const auto& content = j.at("choices").at(0).at("message").at("content");
      if (content.is_string()) return content.get<std::string>();
    }
  } catch (const nlohmann::json::exception&) {
  }
  error = "the remote chat answer has no message";
  return std::nullopt;
}

}  // namespace pennix::functions
