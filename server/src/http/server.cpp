/*
 * Sends each request to the owner pages, support form, sign-in, table, function or storage
 * handlers and writes their answers. handle() is the entry point and checks in a fixed order:
 * health probe, host name, write rules, preflight, routes that need no API key, then the key. The
 * table, function and storage handlers also read the bearer token to learn who is calling. The
 * constructor works out the hosts and origins these checks accept. Standard exceptions end as a
 * 503 when the database is unavailable, otherwise as a logged 500 without details for the client.
 */
#include "http/server.h"

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "ai_process.h"
#include "auth/jwt.h"
#include "multipart.h"
#include "storage/storage.h"
#include "support/support.h"
#include "util/encoding.h"
#include "util/json_depth.h"

namespace pennix::http {

using nlohmann::json;

namespace {

// dump() throws when a string in `body` is not valid UTF-8; in a route, handle() catches that and
// answers 500.
void send(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

// rfind() with position 0 can match only at the start, so a long string is not searched to its
// end.
bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Returns what follows "Bearer " or "bearer "; other spellings of the scheme give an empty string,
// as does a missing header. Callers treat empty as "no token", never as an error of its own.
std::string bearer_token(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || h.compare(0, 7, "bearer ") == 0))
    return h.substr(7);
  return {};
}

// Escapes `title` but inserts `body` as it is, since the callers pass markup. A caller must
// therefore run html_escape() over each piece of message data it puts into `body`.
std::string mail_page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
         util::html_escape(title) +
         "</title><style>body{font-family:sans-serif;max-width:48rem;margin:2rem auto;padding:0 "
         "1rem}"
         "td,th{padding:.4rem .6rem;text-align:left;border-bottom:1px solid "
         "#ddd}pre{white-space:pre-wrap}"
         "a.button{display:inline-block;padding:.6rem "
         "1rem;background:#222;color:#fff;border-radius:.3rem;"
         "text-decoration:none;word-break:break-all}</style></head><body>" +
         body + "</body></html>";
}

// Large reads allocate tens of megabytes (the database's result, then the JSON body) and
// free them when the answer is sent. By default the allocator hands such memory back to the
// system at once, so the next large read faults every page in again, which costs more than
// formatting the rows. Freed memory is kept for reuse instead, up to kRetainedBytes per heap
// (an idle backend holds at most what its largest recent reads needed, within that bound).
void retain_freed_memory() {
  // mallopt() changes the whole process, so constructing a second Backend must not set the values
  // again.
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr int kRetainedBytes = 64 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kRetainedBytes);
    // Blocks up to 32 MiB (the allocator's largest heap-served size) come from the heap and
    // are reused, instead of a fresh mapping per request.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Each heap keeps its own freed memory: a few heaps shared by the worker threads keep
    // the total bounded (the default is eight per core).
    mallopt(M_ARENA_MAX, 4);
  });
}

}  // namespace

// The fixed list of local origins, which does not depend on the settings. cors() uses it alone,
// while origin_trusted() accepts further origins for writes.
bool origin_allowed(const std::string& origin) {
  if (origin == "app://localhost") return true;
  for (const std::string host : {"http://127.0.0.1", "http://localhost"}) {
    if (origin == host) return true;
    if (starts_with(origin, host + ":")) {
      std::string port = origin.substr(host.size() + 1);
      if (!port.empty() && port.size() <= 5 &&
          std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    }
  }
  return false;
}

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "scheme://host[:port]/..." → {origin "scheme://host[:port]", authority with the port}.
std::optional<std::pair<std::string, std::string>> origin_of(const std::string& url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  const std::string scheme = lower(url.substr(0, scheme_end));
  const auto rest = url.substr(scheme_end + 3);
  // The authority ends at the first slash, question mark or hash, so a path or query in the
  // configured address does no harm to the comparison with an Origin header, which has neither.
  std::string authority = lower(rest.substr(0, rest.find_first_of("/?#")));
  if (authority.empty()) return std::nullopt;
  const std::string origin = scheme + "://" + authority;
  const bool has_port = authority.back() != ']' && authority.rfind(':') != std::string::npos &&
                        authority.rfind(':') > authority.rfind(']') + 1;
  // The two results differ on purpose. With scheme http and authority Example.org, the origin
  // keeps no port, as browsers write it, while the authority becomes "example.org:80" to match the
  // name-and-port entries in hosts_.
  if (!has_port) authority += scheme == "https" ? ":443" : ":80";
  return std::make_pair(origin, authority);
}

// The media type of a Content-Type value, lower case, without parameters.
std::string media_type(const std::string& content_type) {
  // Cuts at the first semicolon, so "Application/JSON; charset=utf-8" becomes "application/json"
  // and can be compared directly.
  std::string t = lower(content_type.substr(0, content_type.find(';')));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  return t;
}

// Accepts structured types such as "application/problem+json" too. The length test keeps a bare
// "+json" from passing.
bool json_type(const std::string& media) {
  return media == "application/json" ||
         (media.size() > 5 && media.compare(media.size() - 5, 5, "+json") == 0);
}

}  // namespace

Backend::Backend(const Settings& settings, db::Pool& pool, db::SchemaCache& schema,
                 mail::Outbox& outbox, OwnerGate& owner, std::string public_url, int port)
    : settings_(settings),
      pool_(pool),
      outbox_(outbox),
      owner_(owner),
      auth_(pool, settings, outbox, owner, public_url),
      rest_(pool, schema),
      objects_(pool) {
  retain_freed_memory();
  const std::string listen = lower(settings.host);
  // These are the listen addresses that mean "every interface". None of them is a name a client
  // would put in its Host header, so none is added to hosts_ below.
  const bool wildcard = listen == "0.0.0.0" || listen == "::" || listen == "[::]";
  if (wildcard && settings.public_url.empty()) {
    // Listening on every address with no public name: any name may lead here.
    return;
  }
  const std::string p = std::to_string(port);
  // The loopback names stay valid whatever address is configured, so tools on the same machine can
  // reach the backend by them.
  for (const std::string name : {"127.0.0.1", "localhost", "[::1]"}) hosts_.insert(name + ":" + p);
  // An IPv6 address needs brackets before a port can be attached: "::1" with port 8000 is stored
  // as "[::1]:8000".
  if (!wildcard)
    hosts_.insert((listen.find(':') != std::string::npos ? "[" + listen + "]" : listen) + ":" + p);
  // An empty or malformed address gives no origin and adds nothing. The public address counts both
  // as a host and as an origin, the site address only as an origin.
  if (auto o = origin_of(settings.public_url)) {
    origins_.insert(o->first);
    hosts_.insert(o->second);
  }
  if (auto o = origin_of(settings.site_url)) origins_.insert(o->first);
}

// An empty hosts_ is the constructor's sign that any name is accepted, so it must not be read as
// "none". Otherwise the lower-cased name is looked up together with its port.
bool Backend::known_host(const std::string& host) const {
  if (hosts_.empty()) return true;
  std::string h = lower(host);
  const bool has_port = !h.empty() && h.back() != ']' && h.rfind(':') != std::string::npos &&
                        (h.front() != '[' || h.rfind(':') > h.rfind(']'));
  if (!has_port) h += ":80";
  return hosts_.count(h) > 0;
}

// An origin passes if it is local, comes from the settings, or is this very host over plain http.
// The last case lets the backend's own pages post to it under whichever accepted name they were
// opened.
bool Backend::origin_trusted(const std::string& origin, const std::string& host) const {
  return origin_allowed(origin) || origins_.count(lower(origin)) > 0 ||
         lower(origin) == "http://" + lower(host);
}

// Checks that apply to a write before any route sees it; nullopt lets it go on. GET, HEAD and
// OPTIONS pass untouched, so a route that changes data must not be reachable by them.
std::optional<Backend::Refusal> Backend::refuse_write(const httplib::Request& req) const {
  if (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS") return std::nullopt;
  const std::string& path = req.path;
  // Gives the refusal the error shape that clients of each interface parse: four fields under
  // /rest/, a numeric code with error_code and msg under /auth/, and a plain code and message
  // elsewhere.
  const auto shaped = [&](int status, const std::string& code, const std::string& message) {
    if (starts_with(path, "/rest/"))
      return Refusal{
          status, {{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}}};
    if (starts_with(path, "/auth/"))
      return Refusal{status, {{"code", status}, {"error_code", code}, {"msg", message}}};
    return Refusal{status, {{"code", code}, {"message", message}}};
  };
  const std::string origin = req.get_header_value("Origin");
  // A missing Origin is let through, because programs other than browsers usually send none.
  if (!origin.empty() && !origin_trusted(origin, req.get_header_value("Host")))
    return shaped(403, "cross_site_request", "Requests from this site are not accepted.");
  const std::string media = media_type(req.get_header_value("Content-Type"));
  // The owner's pages post their own forms; storage writes need a bearer token, which no page
  // of another site can send without asking first.
  const bool json_only = starts_with(path, "/rest/") || path == "/api/support" ||
                         (starts_with(path, "/auth/v1/") && path != "/auth/v1/authorize");
  const bool json_or_form = starts_with(path, "/functions/");
  // A missing Content-Type counts as a wrong one. An HTML form can be sent to another site without
  // a preflight, but not with a JSON type, so this forces browsers to ask first. DELETE is exempt
  // since it usually has no body. For example, a text/plain POST under /rest/ gets 415, while
  // multipart/form-data passes under /functions/.
  if (req.method != "DELETE" && (json_only || json_or_form) && !json_type(media) &&
      !(json_or_form && media == "multipart/form-data"))
    return shaped(415, "unsupported_media_type",
                  json_or_form ? "The body must be JSON (application/json) or a form "
                                 "(multipart/form-data)."
                               : "The body must be JSON (application/json).");
  // Depth is measured on the raw text before a route parses it, because deeply nested input can
  // exhaust the stack of a recursive parser or of the code that walks its result.
  if (json_type(media) && !util::json_depth_within(req.body))
    return shaped(400, "json_too_deep",
                  "The JSON body is nested more than " + std::to_string(util::kMaxJsonDepth) +
                      " levels deep.");
  return std::nullopt;
}

// Adds headers only for a local origin and never refuses by itself; without them the browser
// withholds the answer from the page.
void Backend::cors(const httplib::Request& req, httplib::Response& res) const {
  const std::string origin = req.get_header_value("Origin");
  if (origin.empty() || !origin_allowed(origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  // The answer differs by Origin, so a cache must not hand one origin's copy to another.
  res.set_header("Vary", "Origin");
  res.set_header(
      "Access-Control-Expose-Headers",
      "Content-Range, Content-Location, Location, X-Supabase-Api-Version, Preference-Applied");
}

// The order of the steps matters: a route placed above the key check is open to callers without a
// key, and one placed above refuse_write() would escape the origin and content type rules.
void Backend::handle(const httplib::Request& req, httplib::Response& res) {
  try {
    // Comes first so that error answers carry the headers too; otherwise a page would see only a
    // failed request instead of the status and message.
    cors(req, res);
    const std::string& path = req.path;
    // A balancer's health probe may name the backend by any address.
    if (path == "/_health" && (req.method == "GET" || req.method == "HEAD"))
      return send(res, 200, {{"status", "ok"}});
    if (!known_host(req.get_header_value("Host")))
      return send(res, 421, {{"message", "This backend does not answer for that host name."}});
    // Stands above the routes that need no key, so the support form and the sign-in pages are
    // covered as well.
    if (const auto refusal = refuse_write(req)) return send(res, refusal->status, refusal->body);
    // A browser's preflight does not carry the apikey header, so it has to be answered before the
    // key is checked. Whether the origin is accepted is read from the header cors() has set or
    // left out; a foreign origin gets a bare 204, and the browser then drops the real request.
    if (req.method == "OPTIONS") {
      if (res.has_header("Access-Control-Allow-Origin")) {
        res.set_header("Access-Control-Allow-Methods",
                       "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        res.set_header(
            "Access-Control-Allow-Headers",
            "apikey, authorization, content-type, prefer, accept, x-client-info, accept-profile, "
            "content-profile, range, range-unit, x-supabase-api-version, x-retry-count");
        res.set_header("Access-Control-Max-Age", "600");
      }
      res.status = 204;
      return;
    }
    if (path == "/_owner" && req.method == "GET") return owner_.handover(req, res);
    if (path == "/_mail" || starts_with(path, "/_mail/")) {
      // owner_only() has already written the refusal when it returns false, so nothing more may be
      // sent here.
      if (!owner_only(req, res, path == "/_mail/messages.json")) return;
      return mail_pages(req, res);
    }
    // The support form posts here from the pages' own origin, without an apikey.
    if (path == "/api/support") return support(req, res);
    if (starts_with(path, "/storage/v1/object/public/") &&
        (req.method == "GET" || req.method == "HEAD"))
      return storage_public(req, res);
    // Pages a browser opens from an e-mail or the sign-in screen carry no apikey.
    if (path == "/auth/v1/verify" && req.method == "GET")
      return auth_.handle(req, res, path.substr(8));
    if (path == "/auth/v1/authorize") {
      if (!owner_only(req, res, false)) return;
      return auth_.handle(req, res, path.substr(8));
    }

    // A key in the address is taken for reads only: a page of another site can make a browser
    // send a write with a query string, but not with an apikey header, without asking first.
    const bool read = req.method == "GET" || req.method == "HEAD";
    const std::string key = req.has_header("apikey") ? req.get_header_value("apikey")
                            : read                   ? req.get_param_value("apikey")
                                                     : std::string();
    if (key.empty())
      return send(res, 401,
                  {{"message", "No API key found in request"},
                   {"hint", "No `apikey` request header or url param was found."}});
    // The key tells only that the caller is a client of this backend, not which user it is; that
    // comes from the bearer token.
    if (!util::equal_constant_time(key, settings_.publishable_key))
      return send(res, 401,
                  {{"message", "Invalid API key"},
                   {"hint", "Double check your Supabase `anon` or `service_role` API key."}});

    // The offsets strip the prefix. Eight characters leave the slash, so "/auth/v1/token" becomes
    // "/token", while 9 and 14 remove it, so "/rest/v1/notes" becomes "notes".
    if (starts_with(path, "/auth/v1/")) return auth_.handle(req, res, path.substr(8));
    if (starts_with(path, "/rest/v1/")) return rest(req, res, path.substr(9));
    if (starts_with(path, "/functions/v1/")) return functions(req, res, path.substr(14));
    if (starts_with(path, "/storage/v1/object/"))
      return storage_objects(req, res, path.substr(std::string("/storage/v1/object/").size()));
    send(res, 404, {{"message", "no route matched"}});
  } catch (const db::PgError& e) {
    if (db::unavailable(e)) {
      // The database restarts or fails over: this request is lost, the next ones will do.
      res.set_header("Retry-After", "1");
      return send(res, 503,
                  {{"code", e.sqlstate},
                   {"message", "The database is not available right now; try again shortly."}});
    }
    // SQLSTATE and message go to the log only, since they can name tables, columns or values; the
    // client gets a fixed text.
    std::cerr << "pennix-backend: " << req.method << " " << req.path << " failed: database error "
              << e.sqlstate << ": " << e.what() << std::endl;
    send(res, 500, {{"message", "internal error"}});
  } catch (const std::exception& e) {
    std::cerr << "pennix-backend: " << req.method << " " << req.path << " failed: " << e.what()
              << std::endl;
    send(res, 500, {{"message", "internal error"}});
  }
}

// Translates between HTTP and the table interface: it settles who is calling, copies the request
// into a RestRequest, and copies status, headers and body back.
void Backend::rest(const httplib::Request& req, httplib::Response& res, const std::string& table) {
  for (const char* h : {"Accept-Profile", "Content-Profile"})
    if (req.has_header(h) && req.get_header_value(h) != "public")
      return send(res, 406,
                  {{"code", "PGRST106"},
                   {"message", "The schema must be one of the following: public"},
                   {"details", nullptr},
                   {"hint", nullptr}});
  // Without a user's token the request runs as "anon". The third value is the claims as JSON text,
  // which for a user is the whole verified token.
  rest::Caller caller{"anon", "", "{\"role\":\"anon\"}"};
  const std::string token = bearer_token(req);
  // Clients may send the publishable key as the bearer token when nobody is signed in. It is no
  // JWT, so it is recognised here and the caller stays "anon".
  if (!token.empty() && !util::equal_constant_time(token, settings_.publishable_key)) {
    auto claims = auth_.verify_access_token(token);
    // A bad or expired token is refused rather than downgraded to "anon", which could look like an
    // empty table instead of a lost session.
    if (!claims) {
      res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
      return send(res, 401,
                  {{"code", "PGRST301"},
                   {"message", "JWT is invalid or expired"},
                   {"details", nullptr},
                   {"hint", nullptr}});
    }
    caller = {"authenticated", (*claims)["sub"].get<std::string>(), claims->dump()};
  }
  rest::RestRequest r;
  r.method = req.method;
  r.table = table;
  // Parameters are kept as a list of pairs because a name may occur twice, for example two bounds
  // on the same column.
  for (const auto& [k, v] : req.params) r.params.emplace_back(k, v);
  r.accept = req.get_header_value("Accept");
  // Prefer may be sent as several header lines, and get_header_value() without an index would
  // return only the first.
  for (std::size_t i = 0; i < req.get_header_value_count("Prefer"); ++i)
    r.prefer.push_back(req.get_header_value("Prefer", i));
  r.body = req.body;
  auto out = rest_.handle(r, caller);
  res.status = out.status;
  std::string type = "application/json; charset=utf-8";
  // Content-Type is held back because set_header() adds a line rather than replacing one. It is
  // written once below, and only if there is a body or the request is HEAD.
  for (const auto& [k, v] : out.headers) {
    if (k == "Content-Type")
      type = v;
    else
      res.set_header(k, v);
  }
  // Moved, not copied: a large read's body is tens of megabytes.
  if (!out.body.empty() || req.method == "HEAD") {
    res.body = std::move(out.body);
    res.set_header("Content-Type", type);
  }
}

// Stores one message from the support form. Being reachable without a key, it is bounded by a
// limit per sender address instead.
void Backend::support(const httplib::Request& req, httplib::Response& res) {
  if (req.method != "POST") {
    res.set_header("Allow", "POST, OPTIONS");
    return send(res, 405, {{"message", "Only POST is accepted here."}});
  }
  // The limit is charged before the body is parsed, so malformed messages use it up too.
  if (!support_limit_.take(req.remote_addr, std::chrono::steady_clock::now())) {
    res.set_header("Retry-After", std::to_string(support_limit_.window_seconds()));
    return send(res, 429, {{"message", "Too many messages from this address; try again later."}});
  }
  const auto parsed = support::parse(req.body);
  if (!parsed.message) return send(res, 400, {{"message", parsed.error}});
  support::store(pool_, *parsed.message, req.remote_addr);
  send(res, 201, {{"ok", true}});
}

// GET describes what the function can do and POST runs it. Both need a signed-in user, and the
// token is checked before the name, so an unknown function without a token answers 401, not 404.
void Backend::functions(const httplib::Request& req, httplib::Response& res,
                        const std::string& name) {
  if (req.method != "POST" && req.method != "GET")
    return send(res, 405, {{"error", "Method not allowed"}});
  auto claims = auth_.verify_access_token(bearer_token(req));
  if (!claims)
    return send(res, 401, {{"code", 401}, {"message", "Invalid JWT"}, {"error", "Invalid JWT"}});
  if (name != "ai-process")
    return send(res, 404,
                {{"code", "NOT_FOUND"},
                 {"message", "Requested function was not found"},
                 {"error", "Function not found"}});
  if (req.method == "GET") {
    res.set_header("Cache-Control", "no-store");
    res.set_content(functions::ai_process_capabilities_json(), "application/json; charset=utf-8");
    return;
  }
  // Content-Type is passed along because the body may be JSON or a multipart form. The user's id
  // comes from the verified token, never from the body.
  auto result = functions::handle_ai_process(req.get_header_value("Content-Type"), req.body,
                                             (*claims)["sub"].get<std::string>());
  res.status = result.status;
  res.set_content(result.body, "application/json; charset=utf-8");
}

namespace {

// The body repeats the status as a string ("404"), unlike the numeric code in the function errors.
void storage_error(httplib::Response& res, int status, const std::string& error,
                   const std::string& message) {
  res.status = status;
  res.set_content(
      json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}}.dump(),
      "application/json; charset=utf-8");
}

// bucket/path split at the first slash; false when there is no path.
bool split_object(const std::string& rest, std::string& bucket, std::string& name) {
  // "avatars/u1/a.png" gives bucket "avatars" and name "u1/a.png", as later slashes belong to the
  // name. "avatars", "/a.png" and "avatars/" are refused, so both parts are non-empty on success.
  const auto slash = rest.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= rest.size()) return false;
  bucket = rest.substr(0, slash);
  name = rest.substr(slash + 1);
  return true;
}

// A content type we store and send back: printable ASCII, one line.
bool acceptable_content_type(const std::string& t) {
  // The value is later sent as a response header, where a line break would start another header.
  return !t.empty() && t.size() <= 255 &&
         std::all_of(t.begin(), t.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

// Takes the object by value so that its body can be moved into the response. The status stays
// unset on success, and shape_answer() makes it 200, or 206 for a byte range.
void send_object(const httplib::Request& req, httplib::Response& res, storage::StoredObject obj) {
  res.set_header("Cache-Control", "no-cache");
  res.set_header("ETag", obj.etag);
  res.set_header("X-Content-Type-Options", "nosniff");
  // "no-cache" lets a browser keep a copy but makes it ask each time, and this answers that
  // question without the body. Only an exact match with one tag counts; a list of tags gets the
  // full object.
  if (req.get_header_value("If-None-Match") == obj.etag) {
    res.status = 304;
    return;
  }
  res.body = std::move(obj.body);
  res.set_header("Content-Type", obj.content_type);
}

}  // namespace

// Works out in whose name storage is used; nullopt becomes a 401 in storage_objects(). The flag
// marks the service role, which has no user id, and a user is given by the token's sub.
std::optional<storage::Requester> Backend::storage_requester(const httplib::Request& req) const {
  const std::string token = bearer_token(req);
  if (token.empty()) return std::nullopt;
  // A user's token counts only while its session lives; the service role's has none.
  const auto verified = auth_.verify_user_or_service_token(token);
  // Points into `verified`, which therefore has to live until the function returns.
  const json* claims = verified ? &*verified : nullptr;
  if (!claims || !claims->contains("role") || !(*claims)["role"].is_string()) return std::nullopt;
  const std::string role = (*claims)["role"];
  if (role == "service_role") return storage::Requester{true, ""};
  if (role == "authenticated" && claims->contains("sub") && (*claims)["sub"].is_string())
    return storage::Requester{false, (*claims)["sub"].get<std::string>()};
  // Other roles get no requester, even with a valid token.
  return std::nullopt;
}

// Serves an object without a key or token. Objects in the database win over files of the same name
// in storage_dir, and the directory is consulted only when it is configured.
void Backend::storage_public(const httplib::Request& req, httplib::Response& res) {
  std::string bucket, name;
  const bool named =
      split_object(req.path.substr(std::string("/storage/v1/object/public/").size()), bucket, name);
  if (named && storage::acceptable_object_name(bucket, name)) {
    if (auto obj = objects_.get_public(bucket, name)) return send_object(req, res, std::move(*obj));
    if (!settings_.storage_dir.empty())
      if (auto file = storage::resolve_public_object(settings_.storage_dir, bucket, name)) {
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        res.set_header("Cache-Control", "no-cache");
        res.set_content(ss.str(), storage::content_type_for(*file));
        return;
      }
  }
  // A malformed name, a missing object and one that is not public end in the same 404, so the
  // answer does not tell them apart.
  storage_error(res, 404, "not_found", "Object not found");
}

// Reads, stores or deletes one object for the caller named by the token. Each path ends in exactly
// one answer; the name is checked first, then the token, then the method.
void Backend::storage_objects(const httplib::Request& req, httplib::Response& res,
                              const std::string& rest) {
  std::string route = rest;
  bool authenticated_path = false;
  // "authenticated/" is an alternative address for reading the same objects, so it is removed
  // before the bucket is split off; writes through it are refused with 405 further down.
  if (route.rfind("authenticated/", 0) == 0) {
    route = route.substr(std::string("authenticated/").size());
    authenticated_path = true;
  }
  std::string bucket, name;
  if (!split_object(route, bucket, name))
    return storage_error(res, 404, "not_found", "Object not found");
  if (!storage::acceptable_object_name(bucket, name))
    return storage_error(res, 400, "invalid_key", "Invalid object name");
  const auto who = storage_requester(req);
  if (!who) return storage_error(res, 401, "invalid_jwt", "A valid access token is required");
  const bool read = req.method == "GET" || req.method == "HEAD";
  if (read) {
    // Another user's object is reported missing, not refused: its name stays private too.
    if (auto obj = objects_.get(*who, bucket, name)) return send_object(req, res, std::move(*obj));
    return storage_error(res, 404, "not_found", "Object not found");
  }
  if (authenticated_path)
    return storage_error(res, 405, "method_not_allowed", "Method not allowed");
  if (req.method == "DELETE") {
    // A false result is answered as "not found" whatever its cause, in line with reads.
    if (!objects_.remove(*who, bucket, name))
      return storage_error(res, 404, "not_found", "Object not found");
    return send(res, 200, {{"message", "Successfully deleted"}});
  }
  if (req.method != "POST" && req.method != "PUT")
    return storage_error(res, 405, "method_not_allowed", "Method not allowed");
  // The body is the file, or a form whose file part is (what browsers send for a Blob).
  std::string content_type = req.get_header_value("Content-Type");
  std::string body;
  // Applies only if Content-Type names a multipart boundary; any other body is stored byte for
  // byte.
  if (const auto boundary = functions::multipart_boundary(content_type)) {
    std::string error;
    const auto form = functions::parse_multipart(req.body, *boundary, error);
    if (!form) return storage_error(res, 400, "invalid_request", "Malformed form: " + error);
    // Takes the last part that is not one of the two known extra fields, whatever it is called.
    // The pointer refers into `form`, so the data is copied out while that is still alive.
    const functions::FormPart* file = nullptr;
    for (const auto& part : form->parts)
      if (part.name != "cacheControl" && part.name != "metadata") file = &part;
    if (!file) return storage_error(res, 400, "invalid_request", "The form holds no file");
    // The outer type describes the form, not the file, so the part's own type replaces it. If that
    // is empty, the default below applies.
    content_type = file->content_type;
    body = std::string(file->data);
  } else {
    body = req.body;
  }
  if (content_type.empty()) content_type = "application/octet-stream";
  if (!acceptable_content_type(content_type))
    return storage_error(res, 400, "invalid_mime_type", "Invalid content type");
  // PUT always may replace an existing object; POST may only with x-upsert set to exactly "true",
  // and otherwise gets 409 when the name is taken.
  const bool upsert = req.method == "PUT" || req.get_header_value("x-upsert") == "true";
  switch (objects_.put(*who, bucket, name, content_type, body, upsert)) {
    case storage::PutOutcome::Created:
    case storage::PutOutcome::Replaced:
      return send(res, 200, {{"Key", bucket + "/" + name}});
    case storage::PutOutcome::Exists:
      return storage_error(res, 409, "Duplicate", "The resource already exists");
    case storage::PutOutcome::Forbidden:
      return storage_error(res, 403, "Unauthorized", "new row violates row-level security policy");
  }
}

// Returns true if the request may go on. On false the response is already complete, as JSON or as
// a page depending on `as_json`, and the caller must return at once.
bool Backend::owner_only(const httplib::Request& req, httplib::Response& res, bool as_json) {
  // Set before the checks so that refusals are not stored either; a cached 401 could otherwise
  // still show after the owner link has been opened.
  res.set_header("Cache-Control", "no-store");
  // A page of another site may neither read these nor submit to them, cookie or not.
  if (cross_site(req)) {
    if (as_json) {
      send(res, 403, {{"message", "cross-site request refused"}});
    } else {
      res.status = 403;
      res.set_content(mail_page("Refused",
                                "<h1>Refused</h1><p>This page of the local backend "
                                "does not accept requests from other sites.</p>"),
                      "text/html; charset=utf-8");
    }
    return false;
  }
  // The cookie is judged only after the cross-site check, because a browser may attach it to a
  // request that another site caused.
  if (owner_.is_owner(req)) return true;
  if (as_json) {
    send(res, 401,
         {{"message", "owner cookie required"},
          {"hint", "Open the owner link printed on the backend's console in this browser."}});
  } else {
    res.status = 401;
    res.set_content(
        mail_page("Owner link needed",
                  "<h1>Open the owner link first</h1><p>This page belongs to the person who "
                  "started this local backend. Open the link printed on its console (the line "
                  "<code>pennix-backend owner link</code>, in the terminal of <code>make "
                  "run</code>) in this browser, then come back.</p>"),
        "text/html; charset=utf-8");
  }
  return false;
}

// Serves three views of the outbox: the JSON list, the HTML table and a single message. It checks
// no rights itself and relies on handle() calling owner_only() first.
void Backend::mail_pages(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  if (path == "/_mail/messages.json") {
    // The list leaves out the message text, and app_link becomes an empty string when a message
    // has none, so readers can count on the field.
    json list = json::array();
    for (auto& m : outbox_.list())
      list.push_back({{"id", m["id"]},
                      {"to", m["to"]},
                      {"subject", m["subject"]},
                      {"created_at", m["created_at"]},
                      {"link", m["link"]},
                      {"app_link", m.value("app_link", "")}});
    return send(res, 200, list);
  }
  res.set_header("Cache-Control", "no-store");
  if (path == "/_mail" || path == "/_mail/") {
    std::string rows;
    for (auto& m : outbox_.list()) {
      // Recipient and subject come from outside this code, so each value is escaped before it
      // enters the markup, including the id inside the href.
      rows += "<tr><td>" + util::html_escape(m.value("created_at", "")) + "</td><td>" +
              util::html_escape(m.value("to", "")) + "</td><td><a href=\"/_mail/" +
              util::html_escape(m.value("id", "")) + "\">" +
              util::html_escape(m.value("subject", "")) + "</a></td></tr>";
    }
    std::string body =
        "<h1>Outbox</h1><p>E-mails this local backend would have sent, newest first.</p>";
    body += rows.empty() ? "<p>No messages yet.</p>"
                         : "<table><tr><th>Sent (UTC)</th><th>To</th><th>Subject</th></tr>" + rows +
                               "</table>";
    res.set_content(mail_page("Outbox", body), "text/html; charset=utf-8");
    return;
  }
  // Whatever follows "/_mail/" is taken as the id: "/_mail/abc" looks up "abc". An unknown id gets
  // a 404 page with a way back.
  auto m = outbox_.get(path.substr(std::string("/_mail/").size()));
  if (!m) {
    res.status = 404;
    res.set_content(
        mail_page("Not found", "<p>No such message. <a href=\"/_mail\">Back to the outbox</a></p>"),
        "text/html; charset=utf-8");
    return;
  }
  const std::string link = m->value("link", "");
  std::string body = "<p><a href=\"/_mail\">&larr; Outbox</a></p><h1>" +
                     util::html_escape(m->value("subject", "")) +
                     "</h1><p>To: " + util::html_escape(m->value("to", "")) +
                     "<br>Sent: " + util::html_escape(m->value("created_at", "")) + "</p><pre>" +
                     util::html_escape(m->value("text", "")) +
                     "</pre><p><a class=\"button\" href=\"" + util::html_escape(link) +
                     "\">Sign in</a></p>";
  // The same sign-in as a pennix: address, for when the browser does not hand the link over.
  const std::string app_link = m->value("app_link", "");
  // Messages without such a link get only the ordinary button.
  if (!app_link.empty())
    body += "<p><a class=\"button\" href=\"" + util::html_escape(app_link) +
            "\">Open in Pennix</a></p><p>Works while the Pennix window that asked for this link "
            "is waiting for it.</p>";
  // The subject goes in unescaped because mail_page() escapes its title; escaping it here as well
  // would show entities such as &amp; in the window title.
  res.set_content(mail_page(m->value("subject", "Message"), body), "text/html; charset=utf-8");
}

}  // namespace pennix::http
