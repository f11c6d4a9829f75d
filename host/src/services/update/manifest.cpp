/*
 * Turns the text of a release manifest into a checked Manifest and picks the one Download that
 * fits a Target. parse_manifest accepts two shapes, a platforms object or a single top-level
 * entry, and leaves exactly one of them in use, recorded in has_platforms. choose_download relies
 * on that choice, so it should be given a manifest that parse_manifest returned. fill_endpoint
 * works apart from the manifest, on the address template, but draws on the same Target.
 */
#include "services/update/manifest.h"

#include <nlohmann/json.hpp>

#include "url.h"

namespace pennix::update {
namespace {

using json = nlohmann::json;

bool absolute_url(const std::string& text) {
  return url::parse_absolute(text) && !url::origin_of(text).empty();
}

// Yields nothing unless both fields are present and are strings. The version stays empty until
// choose_download sets it, and parse_manifest sets the size.
std::optional<Download> entry(const json& object) {
  if (!object.is_object()) return std::nullopt;
  const auto u = object.find("url");
  const auto s = object.find("signature");
  if (u == object.end() || s == object.end() || !u->is_string() || !s->is_string())
    return std::nullopt;
  return Download{u->get<std::string>(), s->get<std::string>(), {}, std::nullopt};
}

// The optional "size" of an entry (or of the top level): a whole number of bytes.
Result<std::optional<std::uint64_t>> size_of(const json& object) {
  const auto size = object.find("size");
  if (size == object.end() || size->is_null()) return std::optional<std::uint64_t>();
  // 1024 passes, while -1, 10.5 and "1024" are refused. A null counts as absent, so it sets no
  // expected size.
  if (!size->is_number_unsigned())
    return Error{"the release download size is not a whole number of bytes"};
  return std::optional<std::uint64_t>(size->get<std::uint64_t>());
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that itself contains the pattern is not
  // expanded again and the loop ends.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// Reads exactly n decimal digits at position at; "07" gives 0 and then 7. On failure out may be
// unset or hold a partial value, so callers use it only after true.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

Target this_build(std::string current_version) {
#ifdef _WIN32
  // The more specific key comes first, because choose_download takes the first key the manifest
  // has.
  return {std::move(current_version),
          "windows",
          "x86_64",
          "nsis",
          {"windows-x86_64-nsis", "windows-x86_64"}};
#else
  return {
      std::move(current_version), "linux", "x86_64", "bin", {"linux-x86_64-bin", "linux-x86_64"}};
#endif
}

bool valid_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The shortest accepted form, "2024-05-01T10:20:30Z", has 20 characters. Checking that length
  // before s[4] keeps the fixed positions up to the seconds in range.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day))
    return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return false;
  // February has 29 here, so the table lookup lets the 29th through and the leap-year test below
  // decides. 2023-02-29 is refused there, as is 1900-02-29: 1900 divides by 100 but not by 400.
  // The month is checked before it indexes the table.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  // Second 60 is allowed for leap seconds.
  if (hour > 23 || minute > 59 || second > 60) return false;
  size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    const size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    // A point needs at least one digit after it, so "10:20:30.Z" is refused.
    if (at == start) return false;
  }
  if (at >= s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  int oh, om;
  // An offset such as "+05:30" takes six characters and must end the text, so trailing characters
  // are refused.
  return at + 6 == s.size() && digits(s, at + 1, 2, oh) && s[at + 3] == ':' &&
         digits(s, at + 4, 2, om) && oh <= 23 && om <= 59;
}

Result<Manifest> parse_manifest(std::string_view body) {
  // With exceptions off, malformed JSON comes back as a discarded value, which the next check
  // turns into an Error.
  const json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return Error{"the release JSON is not an object"};
  Manifest m;
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_string())
    return Error{"the release JSON has no version"};
  m.version_text = version->get<std::string>();
  const auto parsed = parse_version(m.version_text);
  if (!parsed)
    return Error{"the release version \"" + m.version_text + "\" is not a semantic version"};
  m.version = *parsed;
  if (const auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) return Error{"the release notes are not text"};
    m.notes = notes->get<std::string>();
  }
  if (const auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
    if (!date->is_string() || !valid_rfc3339(date->get<std::string>()))
      return Error{"the release date is not an RFC 3339 date-time"};
    m.pub_date = date->get<std::string>();
  }
  // The mere presence of the key selects the per-platform shape: a null is refused, and top-level
  // url and signature are then ignored.
  if (const auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return Error{"the release platforms are not an object"};
    m.has_platforms = true;
    for (const auto& [key, value] : platforms->items()) {
      auto d = entry(value);
      // An incomplete entry is skipped, so one platform's gap does not block the others. A
      // malformed size in a complete entry still refuses the whole manifest, even if it belongs to
      // another platform.
      if (!d) continue;
      auto size = size_of(value);
      if (!size) return Error{size.error()};
      d->size = *size;
      m.platforms.emplace(key, std::move(*d));
    }
  } else {
    m.everywhere = entry(doc);
    if (!m.everywhere) return Error{"the release JSON has neither platforms nor url and signature"};
    auto size = size_of(doc);
    if (!size) return Error{size.error()};
    m.everywhere->size = *size;
  }
  // Collects pointers into m, which is not changed while they are in use, so both shapes go
  // through the same address check.
  for (const auto* d : [&] {
         std::vector<const Download*> all;
         for (const auto& [k, v] : m.platforms) all.push_back(&v);
         if (m.everywhere) all.push_back(&*m.everywhere);
         return all;
       }()) {
    if (!absolute_url(d->url))
      return Error{"the release download address is not absolute: " + d->url};
  }
  return m;
}

Result<Download> choose_download(const Manifest& manifest, const Target& target) {
  auto with_version = [&manifest](Download d) {
    d.version = manifest.version_text;
    return d;
  };
  // everywhere is dereferenced without a test: parse_manifest returns a manifest without platforms
  // only when this entry is filled.
  if (!manifest.has_platforms) return with_version(*manifest.everywhere);
  for (const auto& key : target.platform_keys)
    if (const auto it = manifest.platforms.find(key); it != manifest.platforms.end())
      return with_version(it->second);
  std::string keys;
  for (const auto& key : target.platform_keys) keys += (keys.empty() ? "" : ", ") + key;
  return Error{"the release has no download for this platform (" + keys + ")"};
}

std::string fill_endpoint(std::string endpoint, const Target& target) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"current_version", &target.current_version},
      {"target", &target.os},
      {"arch", &target.arch},
      {"bundle_type", &target.bundle_type}};
  for (const auto& [name, value] : fields) {
    const std::string n(name);
    // Each field is replaced in plain form and with the braces percent-encoded in upper or lower
    // case. For example "/{{target}}/{{arch}}" becomes "/linux/x86_64". Unknown placeholders stay
    // as they are.
    replace_all(endpoint, "{{" + n + "}}", *value);
    replace_all(endpoint, "%7B%7B" + n + "%7D%7D", *value);
    replace_all(endpoint, "%7b%7b" + n + "%7d%7d", *value);
  }
  return endpoint;
}

}  // namespace pennix::update
