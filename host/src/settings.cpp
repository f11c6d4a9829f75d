/*
 * Decides which interface language the window opens in and stores the user's choice.
 * start_locale() prefers the stored value and falls back to a system locale, which
 * locale_from_environment() or locale_from_langid() can derive; start_path() puts a locale into
 * the start address. Names from the environment, the file or the caller count only if is_locale()
 * accepts them. SettingsFile caches nothing: reading and writing both go through read_object(), so
 * set_locale() merges into what is on disk at that moment.
 */
#include "settings.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace pennix::settings {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Far more than the file ever holds; a bigger one is not ours.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;
constexpr const char* kLocaleKey = "locale";

// u8string() yields char8_t text in C++20, so its bytes are copied into a plain string.
std::string shown(const fs::path& p) {
  const auto text = p.u8string();
  return std::string(text.begin(), text.end());
}

// Only ASCII letters change, so the result does not depend on the process's C locale.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The language part of a locale or language name: up to the first "_", "-", "." or "@".
std::string language_of(std::string_view name) {
  const size_t end = name.find_first_of("_-.@");
  std::string language(name.substr(0, end));
  std::transform(language.begin(), language.end(), language.begin(), lower);
  return language;
}

// Cutting at the dot first makes "C.UTF-8" count as untranslated too.
bool is_untranslated(std::string_view name) {
  const std::string language = language_of(name);
  return language == "c" || language == "posix";
}

// The file as a JSON object: nullopt with a reason when it is missing or not one.
std::optional<json> read_object(const fs::path& path, std::string* problem) {
  auto say = [problem](std::string why) {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    // A missing file is the normal first start, so `problem` stays untouched.
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;  // never written
    return say("cannot read " + shown(path) + ": " + ec.message());
  }
  if (size > kMaxFileBytes) return say(shown(path) + " is too large to be the settings file");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return say("cannot read " + shown(path));
  // Parsing without exceptions gives a discarded value for bad text, an empty file included.
  json value = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object())
    return say(shown(path) + " is not a settings file (no JSON object)");
  return value;
}

}  // namespace

bool is_locale(std::string_view value) {
  return std::find(kLocales.begin(), kLocales.end(), value) != kLocales.end();
}

std::optional<std::string> locale_from_name(std::string_view name) {
  std::string language = language_of(name);
  if (!is_locale(language)) return std::nullopt;
  return language;
}

std::string locale_from_environment(const Getenv& getenv) {
  // An unset and an empty variable look the same to the code below.
  auto value = [&getenv](const char* name) -> std::string_view {
    const char* v = getenv(name);
    return v ? std::string_view(v) : std::string_view();
  };
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = value(name);
    if (!locale.empty()) break;
  }
  // A session that asks for the untranslated locale gets it, whatever LANGUAGE says.
  if (!locale.empty() && is_untranslated(locale)) return std::string(kDefaultLocale);
  std::string_view list = value("LANGUAGE");
  // Entries are tried in order: "de:ar:en" skips "de" and returns "ar". An empty entry matches no
  // locale and is passed over.
  while (!list.empty()) {
    const size_t colon = list.find(':');
    if (auto found = locale_from_name(list.substr(0, colon))) return *found;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  if (auto found = locale_from_name(locale)) return *found;
  return std::string(kDefaultLocale);
}

std::string locale_from_langid(unsigned langid) {
  // PRIMARYLANGID values of winnt.h.
  switch (langid & 0x3ffu) {
    // The mask drops the region bits: 0x040c and 0x080c both leave 0x0c, French.
    case 0x01:
      return "ar";
    case 0x0a:
      return "es";
    case 0x0c:
      return "fr";
    default:
      return std::string(kDefaultLocale);
  }
}

std::string start_path(std::string_view configured, std::string_view locale) {
  if (configured.size() < 2 || configured.front() != '/') return std::string(configured);
  const size_t end = configured.find('/', 1);
  // For "/en/sign-in/" `end` is 3 and two characters are taken; without a second slash npos is
  // passed on and takes the rest, so "/en" works too.
  const std::string_view first =
      configured.substr(1, end == std::string_view::npos ? end : end - 1);
  // An address without a locale in front stays as configured, and so does any address when
  // `locale` is unknown.
  if (!is_locale(first) || !is_locale(locale)) return std::string(configured);
  std::string out = "/";
  out.append(locale);
  if (end != std::string_view::npos) out.append(configured.substr(end));
  return out;
}

std::optional<std::string> SettingsFile::locale(std::string* problem) const {
  auto object = read_object(path_, problem);
  if (!object || !object->contains(kLocaleKey)) return std::nullopt;
  const json& value = (*object)[kLocaleKey];
  if (value.is_string() && is_locale(value.get<std::string>())) return value.get<std::string>();
  if (problem)
    *problem = "ignored the stored locale " + value.dump() + " (not one of en, fr, es, ar)";
  return std::nullopt;
}

Result<std::monostate> SettingsFile::set_locale(std::string_view locale) const {
  if (!is_locale(locale)) {
    // The value as JSON text (escaped, at most 32 bytes of it): it ends up in the log.
    const json shown_value = std::string(locale.substr(0, 32)) + (locale.size() > 32 ? "..." : "");
    // The cut at 32 bytes can split a UTF-8 character, and dump() throws on invalid UTF-8 by
    // default; the replace handler prevents that.
    return Error{"unsupported locale " +
                 shown_value.dump(-1, ' ', false, json::error_handler_t::replace) +
                 ": the interface has en, fr, es and ar"};
  }
  // Other members written by a later version survive; a corrupt file is replaced.
  json object = read_object(path_, nullptr).value_or(json::object());
  object[kLocaleKey] = std::string(locale);
  const std::string text = object.dump(2) + "\n";

  // The temporary file is in the same folder, hence normally on the same file system, which a
  // one-step rename needs.
  fs::path temp = path_;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show only now; the stream is tested after it.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return Error{"cannot write " + shown(temp)};
    }
  }
  std::error_code ec;
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(temp, path_, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return Error{"cannot replace " + shown(path_) + ": " + ec.message()};
  }
  return std::monostate{};
}

std::string start_locale(const SettingsFile& file, std::string_view system_locale,
                         std::string* problem) {
  // With a stored "fr" the system locale is not looked at; an unsupported system locale ends in
  // English.
  if (auto stored = file.locale(problem)) return *stored;
  if (is_locale(system_locale)) return std::string(system_locale);
  return std::string(kDefaultLocale);
}

}  // namespace pennix::settings
