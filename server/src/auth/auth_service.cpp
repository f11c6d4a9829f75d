/*
 * Serves the sign-in endpoints: it sends one-time links, shows a local account chooser, trades
 * codes and refresh tokens for sessions, and checks the access tokens it signs. A request goes
 * through handle to one method. A followed link or a submitted account form leads to
 * confirm_address, and then either straight to issue_session or to a PKCE code that the token
 * endpoint redeems. Sessions are rows in auth.sessions, with a short-lived cache in front, so code
 * that deletes a session must also tell the cache. Links, codes and refresh tokens are stored as
 * hashes.
 */
#include "auth/auth_service.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <vector>

#include "auth/jwt.h"
#include "auth/pkce.h"
#include "auth/rate_limit.h"
#include "mail/smtp.h"
#include "util/encoding.h"
#include "util/json_depth.h"

namespace pennix::auth {

using nlohmann::json;

// The code goes out under two keys and the text under two others, so a client may read either
// spelling. Headers set before the call, such as Retry-After, stay in the answer.
void auth_error(httplib::Response& res, int status, const std::string& code,
                const std::string& message) {
  res.status = status;
  res.set_header("X-Supabase-Api-Version", "2024-01-01");
  res.set_content(
      json{{"code", code}, {"error_code", code}, {"msg", message}, {"message", message}}.dump(),
      "application/json");
}

namespace {

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("X-Supabase-Api-Version", "2024-01-01");
  res.set_content(body.dump(), "application/json");
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool valid_email(const std::string& email) {
  static const std::regex re(
      R"(^[^\s@<>()\[\]\\,;:"]+@[^\s@<>()\[\]\\,;:"]+\.[^\s@<>()\[\]\\,;:"]+$)");
  return email.size() <= 254 && std::regex_match(email, re);
}

// With params code=7, the target pennix:cb?x=1#y becomes pennix:cb?x=1&code=7 for '?' and
// pennix:cb?x=1#code=7 for '#'. params is joined as it stands, so callers must have URL-encoded
// its values.
std::string with_param(const std::string& url, const std::string& params, char sep) {
  // A fragment in the target is replaced; query parameters join any query already there.
  std::string base = url.substr(0, url.find('#'));
  if (sep == '?') return base + (base.find('?') == std::string::npos ? "?" : "&") + params;
  return base + "#" + params;
}

// The request's JSON object (empty when there is no body), or nullopt after answering 400.
std::optional<json> parse_body(const httplib::Request& req, httplib::Response& res) {
  if (req.body.empty()) return json::object();
  if (util::json_depth_within(req.body)) {
    try {
      json j = json::parse(req.body);
      if (j.is_object()) return j;
    } catch (const json::exception&) {
    }
  }
  // Three cases arrive here: a body that fails the depth check, a syntax error swallowed above,
  // and valid JSON that is not an object, such as [1].
  auth_error(res, 400, "bad_json", "Could not parse request body as a JSON object");
  return std::nullopt;
}

// A missing key and a value of another type both give an empty string, so callers test for empty
// alone. contains must come first, because operator[] on a const json requires the key to exist.
std::string str(const json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// The database builds the whole user object as one text column, and an unknown id gives no row.
// issue_session reads email, app_metadata and user_metadata back out of it, so those keys must
// keep their names.
const char* kUserJsonSql = R"SQL(
  select json_build_object(
    'id', id, 'aud', aud, 'role', role, 'email', email,
    'email_confirmed_at', email_confirmed_at, 'phone', '', 'confirmed_at', email_confirmed_at,
    'last_sign_in_at', last_sign_in_at, 'app_metadata', raw_app_meta_data,
    'user_metadata', raw_user_meta_data, 'identities', '[]'::json,
    'created_at', created_at, 'updated_at', updated_at, 'is_anonymous', false)::text
  from auth.users where id = $1)SQL";

// What the account chooser's form token is bound to.
std::string form_fields(const std::string& provider, const std::string& redirect,
                        const std::string& challenge, const std::string& method) {
  // authorize_get signs this string and authorize_post builds it again to check the token. Both
  // must pass the same fields in the same order, or the backend's own forms are refused.
  return "authorize\n" + provider + "\n" + redirect + "\n" + challenge + "\n" + method;
}

// The title is escaped here, but body is inserted as HTML, so the caller must escape each request
// value it puts there. The inline style block is the reason authorize_get's content policy allows
// inline styles.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
         util::html_escape(title) +
         "</title><meta name=\"viewport\" "
         "content=\"width=device-width\"><style>body{font-family:sans-serif;"
         "max-width:28rem;margin:3rem auto;padding:0 "
         "1rem;color:#222}input,button{font-size:1rem;padding:.5rem;"
         "width:100%;box-sizing:border-box;margin:.3rem "
         "0}button{background:#222;color:#fff;border:0;"
         "border-radius:.3rem;cursor:pointer}.note{color:#666;font-size:.9rem}</style></"
         "head><body>" +
         body + "</body></html>";
}

// How long a session found live is taken as live without asking the database again.
constexpr auto kSessionCacheTtl = std::chrono::seconds(5);
// When this many sessions are remembered, SessionCache::remember makes room before it adds
// another.
constexpr std::size_t kSessionCacheCapacity = 50000;

// Stands in for a missing or malformed session id. It has the form of a UUID, so a ::uuid cast
// accepts it where an empty string would raise a database error.
const char* kNoSession = "00000000-0000-0000-0000-000000000000";

// Keeps SQL NULL apart from an empty string. confirm_address relies on this: for a link without
// metadata it gets nullopt, binds NULL and leaves the stored metadata alone.
std::optional<std::string> optional_value(const db::Result& r, int row, int col) {
  if (db::is_null(r, row, col)) return std::nullopt;
  return db::value(r, row, col);
}

// Verified claims that name a user of the authenticated role.
bool user_token_claims(const json& claims) {
  // Callers read sub as a string without a further check once this has passed. It does not show
  // that sub is a UUID; uuid_text tests that before the value reaches a query. A role that is not
  // a string simply compares unequal.
  auto sub = claims.find("sub");
  auto role = claims.find("role");
  return sub != claims.end() && sub->is_string() && role != claims.end() &&
         *role == "authenticated";
}

// Just the word off, in upper or lower case, turns the check off. An unset or empty variable, or a
// value such as 0, leaves it on.
bool session_check_enabled() {
  const char* v = std::getenv("PENNIX_SESSION_CHECK");
  return !(v && lower(v) == "off");
}

}  // namespace

// Returns the message for the first rule broken, or nullopt when the metadata may be kept. The
// depth walk comes before the size test because dump recurses with the nesting, so it must not
// meet a value of unbounded depth.
std::optional<std::string> user_metadata_problem(const json& data) {
  if (!data.is_object()) return "data (user metadata) must be a JSON object";
  // Depth by an explicit stack: the value may come from anywhere.
  std::vector<std::pair<const json*, int>> stack{{&data, 1}};
  while (!stack.empty()) {
    auto [value, depth] = stack.back();
    stack.pop_back();
    // The outer object is level 1, so {"a":{"b":1}} reaches level 2. Scalars add no level, since
    // just objects and arrays are pushed.
    if (depth > kMaxUserMetadataDepth)
      return "data (user metadata) must not nest deeper than " +
             std::to_string(kMaxUserMetadataDepth) + " levels";
    if (value->is_structured())
      for (const auto& child : *value)
        if (child.is_structured()) stack.emplace_back(&child, depth + 1);
  }
  // Measured on the compact form that otp and authorize_post pass on for storage, so white space
  // in the client's JSON does not count.
  if (data.dump().size() > kMaxUserMetadataBytes)
    return "data (user metadata) must be at most " + std::to_string(kMaxUserMetadataBytes) +
           " bytes of JSON";
  return std::nullopt;
}

// Picks what goes into the access token: the two name fields, each if it is a string of at most
// 256 bytes. A longer name is left out, not cut. The token travels with requests, so its size must
// not follow the stored metadata; the user object beside it in the session answer still carries
// everything.
json token_user_metadata(const json& metadata) {
  constexpr std::size_t kMaxNameBytes = 256;
  json out = json::object();
  if (!metadata.is_object()) return out;
  for (const char* key : {"name", "full_name"}) {
    auto it = metadata.find(key);
    if (it != metadata.end() && it->is_string() &&
        it->get_ref<const std::string&>().size() <= kMaxNameBytes)
      out[key] = *it;
  }
  return out;
}

// Accepts the 8-4-4-4-12 form with hex digits of either case, the dashes at offsets 8, 13, 18 and
// 23. Claims are tested with it before a ::uuid cast, which would otherwise raise a database error
// where a plain refusal is wanted.
bool uuid_text(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// Remembers sessions the database has confirmed, so repeated requests within ttl need no query.
// The mutex guards both the entries and the generation number. Looking up and remembering are
// separate locked steps with a query between them, and the generation number ties them together.
SessionCache::SessionCache(Clock::duration ttl, std::size_t capacity)
    : ttl_(ttl), capacity_(capacity) {}

// The user must match as well, so a known session id paired with another user is a miss. The age
// must be below ttl: with five seconds, an entry checked 4.9 seconds ago counts and one checked
// 5.0 seconds ago does not. Expired entries stay in the map until remember clears them or forget
// removes them.
bool SessionCache::live(const std::string& session_id, const std::string& user_id,
                        Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(session_id);
  return it != entries_.end() && it->second.user_id == user_id && now - it->second.checked < ttl_;
}

// Read this before asking the database and hand the value to remember afterwards.
std::uint64_t SessionCache::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void SessionCache::remember(const std::string& session_id, const std::string& user_id,
                            std::uint64_t generation, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  // A sign-out since the database was asked may have ended this very session.
  if (generation != generation_) return;
  // Refreshing an id already held adds no entry, so just a new id at full capacity triggers the
  // clearing of expired ones.
  if (entries_.size() >= capacity_ && !entries_.count(session_id)) {
    for (auto it = entries_.begin(); it != entries_.end();)
      it = now - it->second.checked >= ttl_ ? entries_.erase(it) : std::next(it);
    // Still full of live entries: start over rather than grow; they are looked up again.
    if (entries_.size() >= capacity_) entries_.clear();
  }
  entries_[session_id] = {user_id, now};
}

// The generation rises even if the id is not cached, because another thread may have just read
// this session as live and not stored it yet. Lookups under way for other sessions lose their
// answer too, which costs them no more than another query next time.
void SessionCache::forget(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  ++generation_;
  entries_.erase(session_id);
}

std::size_t SessionCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// The environment is read once, here, so a later change of PENNIX_SESSION_CHECK has no effect on
// this object. The cache is built even with the check off, since logout and token call forget
// either way.
AuthService::AuthService(db::Pool& pool, const Settings& settings, mail::Outbox& outbox,
                         http::OwnerGate& owner, std::string public_url)
    : pool_(pool),
      settings_(settings),
      outbox_(outbox),
      owner_(owner),
      public_url_(std::move(public_url)),
      session_check_(session_check_enabled()),
      sessions_(kSessionCacheTtl, kSessionCacheCapacity) {
  if (!session_check_ && !settings_.quiet)
    std::cerr << "pennix-backend: PENNIX_SESSION_CHECK=off: tokens of ended sessions are accepted "
                 "until they expire"
              << std::endl;
}

// Checks the token and the shape of its claims but not whether the session still exists. The
// reason for a failed verification is dropped: callers learn just that there are no claims.
// bearer_claims uses this directly, and verify_access_token adds the session lookup.
std::optional<json> AuthService::signed_user_claims(const std::string& token) const {
  auto result = jwt_verify(token, settings_.jwt_secret, util::unix_now());
  auto* claims = std::get_if<json>(&result);
  if (!claims || !user_token_claims(*claims)) return std::nullopt;
  return std::move(*claims);
}

// The claims must have passed user_token_claims, because sub is read here as a string unchecked. A
// token with no text session_id, or with ids not in UUID form, counts as ended without a query.
// Only a positive answer is cached.
bool AuthService::session_live(const json& claims) const {
  auto sid = claims.find("session_id");
  if (sid == claims.end() || !sid->is_string()) return false;
  const std::string& session_id = sid->get_ref<const std::string&>();
  const std::string& user_id = claims["sub"].get_ref<const std::string&>();
  if (!uuid_text(session_id) || !uuid_text(user_id)) return false;
  // Taken before the query, so the entry's lifetime runs from when the question was asked; a slow
  // database makes it expire sooner, not later.
  const auto now = SessionCache::Clock::now();
  if (sessions_.live(session_id, user_id, now)) return true;
  // The order is generation, query, remember. If a sign-out calls forget between the query and
  // remember, the numbers differ and the outdated answer is thrown away. Read after the query, the
  // number could already include that sign-out and the answer would be kept.
  const auto generation = sessions_.generation();
  auto lease = pool_.acquire();
  auto r = lease->exec("select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid",
                       {session_id, user_id});
  if (db::rows(r) == 0) return false;
  sessions_.remember(session_id, user_id, generation, now);
  return true;
}

// For user tokens alone: a service_role token is refused because its role is not authenticated.
// With the session check off, a valid signature and claims are enough.
std::optional<json> AuthService::verify_access_token(const std::string& token) const {
  auto claims = signed_user_claims(token);
  if (!claims || (session_check_ && !session_live(*claims))) return std::nullopt;
  return claims;
}

// A service_role token is accepted once jwt_verify passes it. Its role is tested before
// user_token_claims because it need not carry a user or a session. Other tokens meet the same
// conditions as in verify_access_token.
std::optional<json> AuthService::verify_user_or_service_token(const std::string& token) const {
  auto result = jwt_verify(token, settings_.jwt_secret, util::unix_now());
  auto* claims = std::get_if<json>(&result);
  if (!claims) return std::nullopt;
  auto role = claims->find("role");
  if (role != claims->end() && *role == "service_role") return std::move(*claims);
  if (!user_token_claims(*claims) || (session_check_ && !session_live(*claims)))
    return std::nullopt;
  return std::move(*claims);
}

// path comes without the /auth/v1 prefix that the links and the form carry. A known path with
// another method falls through to the 404 as well. The methods let database errors pass up to this
// point: an unavailable database becomes a 503 the client may retry, while other errors are logged
// in detail and answered with a general 500.
void AuthService::handle(const httplib::Request& req, httplib::Response& res,
                         const std::string& path) {
  try {
    if (path == "/otp" && req.method == "POST") return otp(req, res);
    if (path == "/verify" && req.method == "GET") return verify_get(req, res);
    if (path == "/verify" && req.method == "POST") return verify_post(req, res);
    if (path == "/authorize" && req.method == "GET") return authorize_get(req, res);
    if (path == "/authorize" && req.method == "POST") return authorize_post(req, res);
    if (path == "/token" && req.method == "POST") return token(req, res);
    if (path == "/user" && req.method == "GET") return user(req, res);
    if (path == "/logout" && req.method == "POST") return logout(req, res);
    if (path == "/health" && req.method == "GET")
      return send_json(res, 200,
                       {{"name", "pennix-auth"}, {"description", "local authentication"}});
    auth_error(res, 404, "not_found", "Not found");
  } catch (const db::PgError& e) {
    if (db::unavailable(e)) {
      res.set_header("Retry-After", "1");
      return auth_error(res, 503, "database_unavailable",
                        "The database is not available right now; try again shortly.");
    }
    std::cerr << "auth: database error " << e.sqlstate << ": " << e.what() << std::endl;
    auth_error(res, 500, "unexpected_failure", "Database error");
  }
}

// Returns the account's id, or an empty string when there is none and create is false. The address
// is compared as given, so callers must pass it in lower case. Run it in the transaction that uses
// the id.
std::string AuthService::find_or_create_user(db::Connection& c, const std::string& email,
                                             const std::string& provider, bool create) {
  auto found = c.exec("select id from auth.users where email = $1", {email});
  if (db::rows(found) > 0) {
    const std::string id = db::value(found, 0, 0);
    // Adds the provider to the account's list without repeats: ["email"] plus google holds both,
    // and a second google sign-in adds nothing because of distinct. A null or absent list is
    // treated as empty.
    if (provider != "email")
      c.exec(
          "update auth.users set raw_app_meta_data = jsonb_set(raw_app_meta_data, '{providers}', "
          "(select coalesce(jsonb_agg(distinct p), '[]') from jsonb_array_elements_text("
          "coalesce(raw_app_meta_data->'providers', '[]') || to_jsonb($2::text)) p)), updated_at = "
          "now() "
          "where id = $1",
          {id, provider});
    return id;
  }
  if (!create) return {};
  // Created without user metadata: whatever the request asked for waits for the confirmation.
  json app = {{"provider", provider}, {"providers", json::array({provider})}};
  // Two requests for the same new address can both find nothing above. The conflict clause then
  // gives the later one the existing id instead of an error. It must be an update, because "do
  // nothing" would return no row and the id is read from row 0.
  auto r = c.exec(
      "insert into auth.users (email, raw_app_meta_data) values ($1, $2::jsonb) "
      "on conflict (email) do update set updated_at = now() returning id",
      {email, app.dump()});
  return db::value(r, 0, 0);
}

// In one UPDATE the right-hand sides see the row as it was before, so setting email_confirmed_at
// does not disturb the other two tests. Split into separate statements, the order would matter. A
// first confirmation with {"name":"A"} stores it; a second one with other metadata changes neither
// the metadata nor the two times.
void AuthService::confirm_address(db::Connection& c, const std::string& user_id,
                                  const std::optional<std::string>& metadata) {
  // Metadata is taken only by the confirmation itself: nobody sets an address's metadata
  // without reaching its mailbox, and a confirmed account's is never replaced by a later
  // request, whoever makes it.
  c.exec(
      "update auth.users set "
      "raw_user_meta_data = case when email_confirmed_at is null and $2::jsonb is not null "
      "then $2::jsonb else raw_user_meta_data end, "
      "updated_at = case when email_confirmed_at is null then now() else updated_at end, "
      "email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1",
      {user_id, metadata});
}

// Creates a one-time link and sends it by SMTP, or puts it in the outbox when no SMTP address is
// set. The request is checked in full before the transaction, so a malformed one is refused before
// the e-mail limits are consulted.
void AuthService::otp(const httplib::Request& req, httplib::Response& res) {
  auto parsed = parse_body(req, res);
  if (!parsed) return;
  const json& body = *parsed;
  std::string email = lower(str(body, "email"));
  if (email.empty() || !valid_email(email))
    return auth_error(res, 400, "validation_failed",
                      "Unable to validate email address: invalid format");
  // Taken from the query, not from the JSON body. The default site address must pass the same
  // allow list as one the client names.
  std::string redirect =
      req.has_param("redirect_to") ? req.get_param_value("redirect_to") : settings_.site_url;
  if (!redirect_allowed(settings_.redirect_allow, redirect))
    return auth_error(res, 400, "validation_failed",
                      "redirect_to is not an allowed redirect address");
  // PKCE is optional here. Without a challenge the method is ignored and the link signs in whoever
  // follows it; with one, both values must pass the checks below.
  std::string challenge = str(body, "code_challenge");
  std::string method = str(body, "code_challenge_method");
  if (!challenge.empty() &&
      (!pkce_method_supported(method) || !pkce_challenge_well_formed(challenge)))
    return auth_error(res, 400, "validation_failed", "PKCE flow requires an S256 code_challenge");
  // Just an explicit false forbids a new account. A missing field, null or the text "false" all
  // leave creation on.
  const bool create = !body.contains("create_user") || !body["create_user"].is_boolean() ||
                      body["create_user"].get<bool>();
  // Kept with the link and applied when it is followed, if that confirms the address.
  std::optional<std::string> metadata;
  if (auto data = body.find("data"); data != body.end() && !data->is_null()) {
    if (auto problem = user_metadata_problem(*data))
      return auth_error(res, 400, "validation_failed", *problem);
    // An empty object is left as NULL, like no data at all, so that confirming the address does
    // not replace stored metadata with {}.
    if (!data->empty()) metadata = data->dump();
  }

  // The database gets just the hash of this token. The plain value leaves in the link, and whoever
  // checks it later must hash it again to find the row.
  const std::string token = util::random_hex(28);
  auto lease = pool_.acquire();
  enum class Outcome { sent, no_user, limited };
  // Declared outside the transaction because the wait it holds is needed for the answer
  // afterwards.
  RateVerdict verdict;
  Outcome outcome = db::in_transaction(*lease, [&](db::Connection& c) {
    // The limits come before the account lookup, so a limited request creates neither an account
    // nor a link.
    verdict = take_email_slot(c, email, req.remote_addr, settings_.email_limit_per_address,
                              settings_.email_limit_per_client);
    if (verdict.kind != RateVerdict::allowed) return Outcome::limited;
    const std::string user_id = find_or_create_user(c, email, "email", create);
    if (user_id.empty()) return Outcome::no_user;
    c.exec(
        "insert into auth.one_time_tokens (token_hash, user_id, code_challenge, redirect_to, "
        "user_metadata) values ($1, $2, $3, $4, $5::jsonb)",
        {util::sha256_hex(token), user_id,
         challenge.empty() ? std::nullopt : std::optional(challenge), redirect, metadata});
    return Outcome::sent;
  });
  if (outcome == Outcome::limited) {
    // Set before auth_error, for both kinds of limit, so the client learns how long to wait
    // whichever message it gets.
    res.set_header("Retry-After", std::to_string(verdict.retry_after_seconds));
    if (verdict.kind == RateVerdict::client_limited)
      return auth_error(res, 429, "over_request_rate_limit", "Request rate limit reached");
    return auth_error(res, 429, "over_email_send_rate_limit",
                      "For security purposes, you can only request this after " +
                          std::to_string(verdict.retry_after_seconds) + " seconds.");
  }
  if (outcome == Outcome::no_user)
    return auth_error(res, 422, "otp_disabled", "Signups not allowed for otp");

  // The redirect is encoded because it may hold its own ? and &, which would otherwise end or
  // split this parameter. verify_get prefers this value to the one stored with the link.
  const std::string link = public_url_ + "/auth/v1/verify?token=" + token +
                           "&type=magiclink&redirect_to=" + util::url_encode(redirect);
  const std::string subject = "Your Pennix sign-in link";
  const std::string text = "Follow this link to sign in to Pennix. It expires in " +
                           std::to_string(kLinkValidMinutes) + " minutes and works once.\n\n" +
                           link + "\n";
  // Mail goes out after the transaction has ended, so the link is already stored when someone can
  // follow it. That is why a failed send needs its own update to spend the link. With SMTP in use
  // the outbox and the console get nothing.
  if (!settings_.smtp.url.empty()) {
    if (auto failure = mail::send_smtp(settings_.smtp, email, subject, text)) {
      // An e-mail that never left must not leave a usable link behind.
      lease->exec("update auth.one_time_tokens set consumed_at = now() where token_hash = $1",
                  {util::sha256_hex(token)});
      std::cerr << "pennix-backend: sign-in e-mail not sent: " << *failure << std::endl;
      return auth_error(res, 500, "unexpected_failure", "Error sending magic link email");
    }
    return send_json(res, 200, json::object());
  }
  // The same sign-in as a pennix: address, offered beside the e-mail link in the outbox for when
  // the browser does not hand links over to the program. A link asked for with PKCE is bound to
  // the verifier of the program that asked, so its address carries the token as a code that
  // only that program can exchange; without PKCE it is a token_hash to verify.
  std::string app_link;
  // rfind with position 0 tests just the start of the string. For other redirects app_link stays
  // empty.
  if (redirect.rfind("pennix:", 0) == 0)
    app_link = challenge.empty()
                   ? with_param(redirect, "token_hash=" + token + "&type=magiclink", '?')
                   : with_param(redirect, "code=" + token, '?');
  outbox_.add(email, subject, link, text, app_link);
  // A link signs in whoever reads it. On a single machine the console is the owner's, so it is
  // shown there too unless told to be quiet; the console of a backend on a shared database is a
  // server's log, read by others, and the outbox pages (owner only) are the one place for it.
  if (!settings_.quiet && !shared_database(settings_))
    std::cout << "pennix-backend mail to " << email << ": " << link << std::endl;
  send_json(res, 200, json::object());
}

// Gives the address to send the browser to once the user is known. With a challenge it carries
// just a code in the query, and no session exists until the program shows its verifier to the
// token endpoint. It runs in the caller's transaction, next to the step that spent the link or
// accepted the form.
std::string AuthService::complete_redirect(db::Connection& c, const std::string& user_id,
                                           const std::string& code_challenge,
                                           const std::string& provider,
                                           const std::string& redirect_to) {
  if (!code_challenge.empty()) {
    const std::string code = util::random_uuid();
    c.exec(
        "insert into auth.flow_state (auth_code_hash, user_id, code_challenge, provider) values "
        "($1, $2, $3, $4)",
        {util::sha256_hex(code), user_id, code_challenge, provider});
    return with_param(redirect_to, "code=" + code, '?');
  }
  // Without a challenge the session starts now and its tokens travel in the fragment, which
  // browsers do not send to the server of the target page.
  json s = issue_session(c, user_id, provider == "email" ? "otp" : "oauth");
  return with_param(redirect_to,
                    "access_token=" + s["access_token"].get<std::string>() +
                        "&expires_at=" + std::to_string(s["expires_at"].get<std::int64_t>()) +
                        "&expires_in=" + std::to_string(kAccessTokenSeconds) +
                        "&refresh_token=" + s["refresh_token"].get<std::string>() +
                        "&token_type=bearer&type=" + (provider == "email" ? "magiclink" : "oauth"),
                    '#');
}

namespace {

// Spends a sign-in link still valid (only one asked for with PKCE when `pkce_only`): its user,
// code challenge ('' without PKCE), redirect and the metadata waiting on it; no row otherwise.
db::Result spend_link(db::Connection& c, const std::string& token, bool pkce_only) {
  // The test and the marking are one update, so of two requests with the same token at most one
  // gets the row. Unknown, spent and outdated links all give no row, and the caller cannot tell
  // them apart. Callers read the columns by position: 0 user, 1 challenge, 2 redirect, 3 metadata.
  return c.exec(
      std::string("update auth.one_time_tokens set consumed_at = now() where token_hash = $1 and "
                  "consumed_at is null and created_at > now() - make_interval(mins => $2::int)") +
          (pkce_only ? " and code_challenge is not null" : "") +
          " returning user_id, coalesce(code_challenge, ''), redirect_to, user_metadata::text",
      {util::sha256_hex(token), std::to_string(kLinkValidMinutes)});
}

}  // namespace

// Handles a link opened in a browser. A refused redirect gets a JSON error, since there is no
// accepted place to send the browser; a bad link is reported through parameters on the redirect
// target.
void AuthService::verify_get(const httplib::Request& req, httplib::Response& res) {
  const std::string token = req.get_param_value("token");
  std::string redirect =
      req.has_param("redirect_to") ? req.get_param_value("redirect_to") : std::string();
  // Checked again because this value comes from the link's query, which may differ from what otp
  // approved. If it is absent, the redirect stored with the link is used, which otp checked before
  // storing it.
  if (!redirect.empty() && !redirect_allowed(settings_.redirect_allow, redirect))
    return auth_error(res, 400, "validation_failed",
                      "redirect_to is not an allowed redirect address");
  auto lease = pool_.acquire();
  auto target = db::in_transaction(*lease, [&](db::Connection& c) -> std::string {
    auto r = spend_link(c, token, false);
    // No row means no stored redirect either, so the fallback is the site address.
    if (db::rows(r) == 0) {
      const std::string to = redirect.empty() ? settings_.site_url : redirect;
      return with_param(to,
                        "error=access_denied&error_code=otp_expired&error_description=" +
                            util::url_encode("Email link is invalid or has expired"),
                        '?');
    }
    const std::string to = redirect.empty() ? db::value(r, 0, 2) : redirect;
    // Must come before complete_redirect: a session issued there reads the user row, and the
    // metadata just confirmed should be in its token.
    confirm_address(c, db::value(r, 0, 0), optional_value(r, 0, 3));
    return complete_redirect(c, db::value(r, 0, 0), db::value(r, 0, 1), "email", to);
  });
  // 303 makes the browser fetch the target with GET. The target may hold a code or tokens, so the
  // answer must not be cached.
  res.status = 303;
  res.set_header("Location", target);
  res.set_header("Cache-Control", "no-store");
}

// token_hash in the body holds the link's token itself, as the outbox address passes it, and it is
// hashed here for the lookup. The three accepted types are treated alike.
void AuthService::verify_post(const httplib::Request& req, httplib::Response& res) {
  auto parsed = parse_body(req, res);
  if (!parsed) return;
  const json& body = *parsed;
  const std::string token_hash = str(body, "token_hash");
  const std::string type = str(body, "type");
  if (token_hash.empty())
    return auth_error(res, 400, "validation_failed", "Verify requires a token_hash and a type");
  if (type != "magiclink" && type != "email" && type != "signup")
    return auth_error(res, 400, "validation_failed", "Verify requires a verification type");
  auto lease = pool_.acquire();
  enum class Refusal { none, expired, needs_verifier };
  // Set inside the transaction, because an empty result alone cannot tell an expired link from one
  // that needs its verifier.
  Refusal refusal = Refusal::none;
  auto session = db::in_transaction(*lease, [&](db::Connection& c) -> std::optional<json> {
    // Reads first and spends later, unlike spend_link, because a link with a challenge must be
    // left unspent. The row lock closes the gap between the two steps: a second request with the
    // same token waits here and then finds the link consumed.
    auto r = c.exec(
        "select user_id, code_challenge is not null, user_metadata::text from "
        "auth.one_time_tokens where token_hash = $1 and consumed_at is null and created_at > "
        "now() - make_interval(mins => $2::int) for update",
        {util::sha256_hex(token_hash), std::to_string(kLinkValidMinutes)});
    if (db::rows(r) == 0) {
      refusal = Refusal::expired;
      return std::nullopt;
    }
    // A link asked for with PKCE signs in only the program holding the verifier (through the
    // code exchange); the link stays usable for it.
    if (db::value(r, 0, 1) == "t") {
      refusal = Refusal::needs_verifier;
      return std::nullopt;
    }
    c.exec("update auth.one_time_tokens set consumed_at = now() where token_hash = $1",
           {util::sha256_hex(token_hash)});
    confirm_address(c, db::value(r, 0, 0), optional_value(r, 0, 2));
    return issue_session(c, db::value(r, 0, 0), "otp");
  });
  if (refusal == Refusal::needs_verifier)
    return auth_error(res, 403, "bad_code_verifier",
                      "This link was asked for with PKCE: it signs in only by exchanging its "
                      "code with the code verifier");
  // The verifier case has been answered above, so no session here means the link is unknown, spent
  // or too old.
  if (!session) return auth_error(res, 403, "otp_expired", "Token has expired or is invalid");
  send_json(res, 200, *session);
}

// Shows a page that takes the provider's place; neither provider is contacted and nothing is
// written to the database. The checked request values travel in hidden fields together with a form
// token, and authorize_post does the sign-in.
void AuthService::authorize_get(const httplib::Request& req, httplib::Response& res) {
  const std::string provider = req.get_param_value("provider");
  if (provider != "google" && provider != "apple")
    return auth_error(res, 400, "validation_failed",
                      "Unsupported provider: provider is not enabled");
  std::string redirect =
      req.has_param("redirect_to") ? req.get_param_value("redirect_to") : settings_.site_url;
  if (!redirect_allowed(settings_.redirect_allow, redirect))
    return auth_error(res, 400, "validation_failed",
                      "redirect_to is not an allowed redirect address");
  const std::string challenge = req.get_param_value("code_challenge");
  const std::string method = req.get_param_value("code_challenge_method");
  // Only codes leave this page, bound to the verifier of the program that asked.
  if (!pkce_method_supported(method) || !pkce_challenge_well_formed(challenge))
    return auth_error(res, 400, "validation_failed", "PKCE flow requires an S256 code_challenge");
  const std::string name = provider == "google" ? "Google" : "Apple";
  // Escapes the value but not the field name, so the name must be a literal, as in the calls
  // below.
  auto hidden = [](const char* n, const std::string& v) {
    return std::string("<input type=\"hidden\" name=\"") + n + "\" value=\"" +
           util::html_escape(v) + "\">";
  };
  // page inserts this text unescaped. name is one of two fixed words and the request's values pass
  // through hidden; a value added here must be escaped in the same way.
  std::string html =
      "<h1>Choose an account</h1><p>to continue to Pennix with " + name +
      "</p><p class=\"note\">This local backend cannot reach " + name +
      ". Enter the e-mail address of the account to sign in with.</p>"
      "<form method=\"post\" action=\"/auth/v1/authorize\">" +
      hidden("provider", provider) + hidden("redirect_to", redirect) +
      hidden("code_challenge", challenge) + hidden("code_challenge_method", method) +
      hidden("form_token", owner_.form_token(form_fields(provider, redirect, challenge, method),
                                             util::unix_now())) +
      "<label>E-mail<input type=\"email\" name=\"email\" required autofocus></label>"
      "<label>Name (optional)<input type=\"text\" name=\"name\"></label>"
      "<button type=\"submit\">Continue</button></form>";
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  // The policy starts from nothing allowed, so scripts and images do not load; inline styles are
  // let in for the style block that page writes.
  res.set_header("Content-Security-Policy",
                 // form-action also governs where the POST's redirect may go: the callback.
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' pennix: "
                 "http://127.0.0.1:* http://localhost:*; "
                 "frame-ancestors 'none'");
  // The page's own form then carries its true Origin (no-referrer would make it "null").
  res.set_header("Referrer-Policy", "same-origin");
  res.set_content(page("Sign in with " + name, html), "text/html; charset=utf-8");
}

// Completes the account chooser. The values are checked again because they come back from the
// browser, and the form token ties provider, redirect, challenge and method to the page that was
// shown. The address and name are not part of the token, since they are typed after it was made.
void AuthService::authorize_post(const httplib::Request& req, httplib::Response& res) {
  const std::string provider = req.get_param_value("provider");
  const std::string redirect = req.get_param_value("redirect_to");
  const std::string challenge = req.get_param_value("code_challenge");
  const std::string method = req.get_param_value("code_challenge_method");
  const std::string email = lower(req.get_param_value("email"));
  const std::string name = req.get_param_value("name");
  if (provider != "google" && provider != "apple")
    return auth_error(res, 400, "validation_failed",
                      "Unsupported provider: provider is not enabled");
  if (!redirect_allowed(settings_.redirect_allow, redirect))
    return auth_error(res, 400, "validation_failed",
                      "redirect_to is not an allowed redirect address");
  if (!pkce_method_supported(method) || !pkce_challenge_well_formed(challenge))
    return auth_error(res, 400, "validation_failed", "PKCE flow requires an S256 code_challenge");
  // The form must come from this backend's own page, shown to the owner for this very request.
  if (!owner_.form_token_valid(req.get_param_value("form_token"),
                               form_fields(provider, redirect, challenge, method), util::unix_now(),
                               kLinkValidMinutes * 60))
    return auth_error(res, 403, "bad_form_token",
                      "This sign-in page has expired or did not come from this backend; start "
                      "the sign-in again");
  if (!valid_email(email))
    return auth_error(res, 400, "validation_failed",
                      "Unable to validate email address: invalid format");
  json meta = {{"email", email},
               {"provider_id", util::sha256_hex(provider + ":" + email).substr(0, 21)}};
  // The typed name fills both keys; an empty field leaves both out.
  if (!name.empty()) meta["full_name"] = meta["name"] = name;
  if (auto problem = user_metadata_problem(meta))
    return auth_error(res, 400, "validation_failed", *problem);
  auto lease = pool_.acquire();
  auto target = db::in_transaction(*lease, [&](db::Connection& c) {
    // An unknown address gets an account, because create is true. The submitted form counts as its
    // confirmation, but an account confirmed earlier keeps the metadata it has.
    const std::string user_id = find_or_create_user(c, email, provider, true);
    confirm_address(c, user_id, meta.dump());
    return complete_redirect(c, user_id, challenge, provider, redirect);
  });
  res.status = 303;
  res.set_header("Location", target);
  res.set_header("Cache-Control", "no-store");
}

// Starts a new session when session_id_in is empty; otherwise it issues further tokens for that
// session, as a refresh does, and last_sign_in_at stays as it was. Call it inside a transaction,
// so that the session and its refresh token are written together. method ends up in the token's
// amr claim.
json AuthService::issue_session(db::Connection& c, const std::string& user_id,
                                const std::string& method, const std::string& session_id_in) {
  std::string session_id = session_id_in;
  if (session_id.empty()) {
    auto r = c.exec("insert into auth.sessions (user_id) values ($1) returning id", {user_id});
    session_id = db::value(r, 0, 0);
    c.exec("update auth.users set last_sign_in_at = now() where id = $1", {user_id});
  }
  // The plain refresh token exists just in the answer; the table holds its hash, which the token
  // endpoint looks up.
  const std::string refresh = util::random_hex(24);
  c.exec("insert into auth.refresh_tokens (token_hash, session_id, user_id) values ($1, $2, $3)",
         {util::sha256_hex(refresh), session_id, user_id});
  // Read after the writes above and after the caller's confirm_address, so the user object shows
  // the new sign-in time and metadata.
  auto u = c.exec(kUserJsonSql, {user_id});
  json user = json::parse(db::value(u, 0, 0));
  const std::int64_t now = util::unix_now();
  // The role, the text sub and the session_id are what user_token_claims and session_live look
  // for, so a change here needs one there. exp and the answer's expires_at come from the same now
  // and therefore agree.
  json claims = {{"aud", "authenticated"},
                 {"exp", now + kAccessTokenSeconds},
                 {"iat", now},
                 {"iss", public_url_ + "/auth/v1"},
                 {"sub", user_id},
                 {"email", user["email"]},
                 {"phone", ""},
                 {"app_metadata", user["app_metadata"]},
                 {"user_metadata", token_user_metadata(user["user_metadata"])},
                 {"role", "authenticated"},
                 {"aal", "aal1"},
                 {"amr", json::array({{{"method", method}, {"timestamp", now}}})},
                 {"session_id", session_id},
                 {"is_anonymous", false}};
  return {{"access_token", jwt_sign(claims, settings_.jwt_secret)},
          {"token_type", "bearer"},
          {"expires_in", kAccessTokenSeconds},
          {"expires_at", now + kAccessTokenSeconds},
          {"refresh_token", refresh},
          {"user", user}};
}

// Handles two grants. pkce trades a code and its verifier for a new session; refresh_token trades
// a refresh token for a new pair within the same session. The grant comes from the query, the rest
// from the JSON body.
void AuthService::token(const httplib::Request& req, httplib::Response& res) {
  const std::string grant = req.get_param_value("grant_type");
  auto parsed = parse_body(req, res);
  if (!parsed) return;
  const json& body = *parsed;
  auto lease = pool_.acquire();
  if (grant == "pkce") {
    const std::string code = str(body, "auth_code");
    const std::string verifier = str(body, "code_verifier");
    if (code.empty() || verifier.empty())
      return auth_error(res, 400, "validation_failed",
                        "invalid request: both auth code and code verifier should be non-empty");
    // The code is spent by the first attempt, whether or not its verifier matches.
    auto outcome = db::in_transaction(
        *lease, [&](db::Connection& c) -> std::variant<json, std::pair<int, std::string>> {
          // Finding the code and spending it are one statement, so a code sent twice at once
          // yields at most one session.
          auto r = c.exec(
              "update auth.flow_state set consumed_at = now() where auth_code_hash = $1 and "
              "consumed_at is null "
              "and created_at > now() - make_interval(mins => $2::int) returning user_id, "
              "code_challenge, provider",
              {util::sha256_hex(code), std::to_string(kCodeValidMinutes)});
          if (db::rows(r) > 0) {
            // The refusal is returned, not thrown, so the transaction ends normally and the code
            // marked above stays spent.
            if (!pkce_verify(verifier, db::value(r, 0, 1)))
              return std::pair<int, std::string>(400, "bad_code_verifier");
            return issue_session(c, db::value(r, 0, 0),
                                 db::value(r, 0, 2) == "email" ? "otp" : "oauth");
          }
          // The token of a link asked for with PKCE is a code too (the outbox's pennix: address
          // carries it): it is spent the same way, and following it confirms the address.
          auto link = spend_link(c, code, true);
          // spend_link was told to take just links with a challenge, so the token of a plain link
          // is not spent here and still works at the verify endpoint.
          if (db::rows(link) == 0) return std::pair<int, std::string>(404, "flow_state_not_found");
          if (!pkce_verify(verifier, db::value(link, 0, 1)))
            return std::pair<int, std::string>(400, "bad_code_verifier");
          confirm_address(c, db::value(link, 0, 0), optional_value(link, 0, 3));
          return issue_session(c, db::value(link, 0, 0), "otp");
        });
    if (auto* err = std::get_if<std::pair<int, std::string>>(&outcome)) {
      return auth_error(res, err->first, err->second,
                        err->second == "flow_state_not_found"
                            ? "invalid flow state, no valid flow state found"
                            : "code challenge does not match previously saved code verifier");
    }
    return send_json(res, 200, std::get<json>(outcome));
  }
  if (grant == "refresh_token") {
    const std::string refresh = str(body, "refresh_token");
    if (refresh.empty()) return auth_error(res, 400, "validation_failed", "refresh_token required");
    // Filled inside the transaction when a token comes back too late, and acted on after it.
    std::string ended_session;
    auto outcome =
        db::in_transaction(*lease, [&](db::Connection& c) -> std::variant<json, std::string> {
          // The lock makes two refreshes with one token take turns: the second sees it revoked and
          // is judged by the reuse window. With refresh_reuse_seconds at 10, a token revoked 4
          // seconds ago gives t in the last column and one revoked 30 seconds ago gives f.
          // coalesce turns a missing revoked_at into f.
          auto r = c.exec(
              "select session_id, user_id, revoked, "
              "coalesce(revoked_at > now() - make_interval(secs => $2::int), false) "
              "from auth.refresh_tokens where token_hash = $1 for update",
              {util::sha256_hex(refresh), std::to_string(settings_.refresh_reuse_seconds)});
          // std::string is spelled out because a bare literal converts to json as well, and the
          // variant could not choose between them.
          if (db::rows(r) == 0) return std::string("refresh_token_not_found");
          if (db::value(r, 0, 2) == "t") {
            // Just spent: another process sharing the stored session refreshed at the same
            // moment, so it gets tokens of the same session too.
            if (db::value(r, 0, 3) == "t")
              return issue_session(c, db::value(r, 0, 1), "token_refresh", db::value(r, 0, 0));
            // Spent long ago: someone else may hold it, so the whole session ends.
            c.exec("delete from auth.sessions where id = $1", {db::value(r, 0, 0)});
            ended_session = db::value(r, 0, 0);
            return std::string("refresh_token_already_used");
          }
          // The row is marked, not deleted, so a later use is recognised as reuse rather than as
          // an unknown token.
          c.exec(
              "update auth.refresh_tokens set revoked = true, revoked_at = now() where token_hash "
              "= $1",
              {util::sha256_hex(refresh)});
          return issue_session(c, db::value(r, 0, 1), "token_refresh", db::value(r, 0, 0));
        });
    // Forgotten once the deletion is committed, so no request can find it live again meanwhile.
    if (!ended_session.empty()) sessions_.forget(ended_session);
    if (auto* err = std::get_if<std::string>(&outcome))
      return auth_error(res, 400, *err,
                        *err == "refresh_token_not_found"
                            ? "Invalid Refresh Token: Refresh Token Not Found"
                            : "Invalid Refresh Token: Already Used");
    return send_json(res, 200, std::get<json>(outcome));
  }
  auth_error(res, 400, "unsupported_grant_type", "unsupported_grant_type");
}

std::optional<json> AuthService::bearer_claims(const httplib::Request& req,
                                               httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  // "bearer " is seven characters, so a length of eight leaves at least one for the token. The
  // scheme is accepted in any letter case. A missing header gets 401, a token that fails
  // verification 403; in both cases the answer is already written and the caller just returns.
  if (header.size() < 8 || lower(header.substr(0, 7)) != "bearer ") {
    auth_error(res, 401, "no_authorization", "This endpoint requires a valid Bearer token");
    return std::nullopt;
  }
  // The session is looked at by the endpoints themselves: /user answers session_not_found,
  // which makes the client library drop its stored session, and signing out an ended session
  // succeeds.
  auto claims = signed_user_claims(header.substr(7));
  if (!claims) {
    auth_error(res, 403, "bad_jwt",
               "invalid JWT: unable to parse or verify signature, token is expired or invalid");
    return std::nullopt;
  }
  return claims;
}

// Asks the database directly instead of the cache, and does so whatever PENNIX_SESSION_CHECK says,
// so a session ended a moment ago is reported at once.
void AuthService::user(const httplib::Request& req, httplib::Response& res) {
  auto claims = bearer_claims(req, res);
  if (!claims) return;
  const std::string sid = claims->value("session_id", std::string(kNoSession));
  const std::string sub = (*claims)["sub"].get<std::string>();
  auto lease = pool_.acquire();
  // The form checks come first and short-circuit, so the casts in the query get well-formed ids.
  if (!uuid_text(sid) || !uuid_text(sub) ||
      db::rows(lease->exec("select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid",
                           {sid, sub})) == 0)
    return auth_error(res, 403, "session_not_found",
                      "Session from session_id claim in JWT does not exist");
  auto u = lease->exec(kUserJsonSql, {sub});
  if (db::rows(u) == 0)
    return auth_error(res, 403, "user_not_found", "User from sub claim in JWT does not exist");
  send_json(res, 200, json::parse(db::value(u, 0, 0)));
}

// global, the default, ends all the user's sessions, local just the token's own, and others all
// but that one. Each delete also names the user, so a session id alone cannot end somebody else's
// session. The answer is 204 even when no row matched.
void AuthService::logout(const httplib::Request& req, httplib::Response& res) {
  auto claims = bearer_claims(req, res);
  if (!claims) return;
  const std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
  const std::string sub = (*claims)["sub"].get<std::string>();
  std::string sid = claims->value("session_id", std::string(kNoSession));
  if (scope != "global" && scope != "local" && scope != "others")
    return auth_error(res, 400, "validation_failed", "Unsupported logout scope");
  if (!uuid_text(sub)) return auth_error(res, 403, "bad_jwt", "invalid JWT: sub is not a user id");
  // Keeps the cast valid when the token's session id is malformed; the request then goes on
  // instead of failing in the database.
  if (!uuid_text(sid)) sid = kNoSession;
  auto lease = pool_.acquire();
  db::Result ended;
  if (scope == "global")
    ended = lease->exec("delete from auth.sessions where user_id = $1::uuid returning id", {sub});
  else if (scope == "local")
    ended = lease->exec(
        "delete from auth.sessions where id = $1::uuid and user_id = $2::uuid returning id",
        {sid, sub});
  else
    ended = lease->exec(
        "delete from auth.sessions where id <> $1::uuid and user_id = $2::uuid returning id",
        {sid, sub});
  // The deleted ids come back from the query so that each can leave the cache. Without this,
  // session_live could go on accepting their tokens until the entries expire, up to five seconds
  // later. It runs after the delete, so a lookup started afterwards finds no row.
  for (int i = 0; i < db::rows(ended); ++i) sessions_.forget(db::value(ended, i, 0));
  // A 204 has no body, so send_json is not used and the version header is set by hand.
  res.status = 204;
  res.set_header("X-Supabase-Api-Version", "2024-01-01");
}

}  // namespace pennix::auth
