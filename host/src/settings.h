// The host's own per-user settings: a small JSON file in the application's data folder, beside
// the web view's storage. It holds the interface language chosen last, so the window opens in it;
// the first start follows the system's language when the interface has it.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "result.h"

namespace pennix::settings {

// The interface languages; anything else is refused or ignored.
inline constexpr std::array<std::string_view, 4> kLocales = {"en", "fr", "es", "ar"};
inline constexpr std::string_view kDefaultLocale = "en";

bool is_locale(std::string_view value);

// The interface language of a POSIX locale name ("fr_FR.UTF-8", "ar_MA", "es@euro"), or nullopt
// when it names another language, or "C"/"POSIX" (the untranslated locale).
std::optional<std::string> locale_from_name(std::string_view name);

// The interface language the user's session asks for, read as gettext reads it: the first of
// LC_ALL, LC_MESSAGES, LANG that is set names the locale; LANGUAGE, a list of languages by
// preference ("de:ar:en"), goes before it unless that locale is "C" or "POSIX" (the session then
// asks for untranslated text). The first of these that the interface has wins; else English.
using Getenv = std::function<const char*(const char*)>;
std::string locale_from_environment(const Getenv& getenv);

// The interface language for a Windows language identifier (its primary language, the low ten
// bits of a LANGID), English for the languages the interface does not have.
std::string locale_from_langid(unsigned langid);

// The configured start address in another locale: its first segment, when it names a locale,
// is replaced ("/en/sign-in/" → "/ar/sign-in/").
std::string start_path(std::string_view configured, std::string_view locale);

// The settings file. Reads never fail the start: a missing, unreadable, corrupt or foreign
// value counts as "not set" (and `problem` says why, for the log).
class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  std::optional<std::string> locale(std::string* problem = nullptr) const;

  // Stores `locale` (only one of kLocales), keeping the file's other members. The file is
  // replaced in one step, so a crash leaves the old or the new file, never half of one.
  Result<std::monostate> set_locale(std::string_view locale) const;

 private:
  std::filesystem::path path_;
};

// The locale the window opens in: the stored one, else the system's.
std::string start_locale(const SettingsFile& file, std::string_view system_locale,
                         std::string* problem = nullptr);

}  // namespace pennix::settings
