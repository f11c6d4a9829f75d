/*
 * Checks how the interface language is chosen, remembered and put into the start address. The
 * system's language comes from the locale variables or a Windows language identifier and ends at
 * en when none of en, fr, es and ar fits. SettingsFile keeps the user's choice in a JSON file, and
 * start_locale prefers that choice over the system's language. start_path then swaps the locale
 * segment of the configured address. Tests that touch the disk work in a temporary folder of their
 * own.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace pennix::settings {
namespace {

namespace fs = std::filesystem;

// Owns one new folder for its lifetime. Made inside a loop, it gives each row a folder without a
// settings file from the row before.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "pennix-settings-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Replaces the whole content, byte for byte. The stream closes on return, so the text is in the
// file before a SettingsFile reads it.
void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Binary mode keeps the bytes as they are, so two reads can be compared to show that a file was
// not rewritten.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the system's language -------------------------------------------------------------------

struct EnvCase {
  const char* name;
  // A name missing from the map counts as unset, which keeps it apart from a variable set to an
  // empty text.
  std::map<std::string, std::string> env;
  const char* expected;
};

TEST(SystemLanguage, FromTheSessionsLocaleVariables) {
  // Of LC_ALL, LC_MESSAGES and LANG the first non-empty one decides alone, so LC_ALL=de_DE.UTF-8
  // gives en although LANG is French. LANGUAGE is a list searched before them for the first
  // language we have: "pt_BR:fr_CA" gives fr. It is ignored when the deciding variable is C or
  // POSIX. Only the part before the territory, charset or modifier is compared, and it must match
  // whole: "fra" is not "fr".
  const EnvCase cases[] = {
      {"nothing set", {}, "en"},
      {"LANG French", {{"LANG", "fr_FR.UTF-8"}}, "fr"},
      {"LANG Spanish, no territory", {{"LANG", "es"}}, "es"},
      {"LANG Arabic with modifier", {{"LANG", "ar_MA.utf8@latin"}}, "ar"},
      {"LANG English", {{"LANG", "en_GB.UTF-8"}}, "en"},
      {"LANG German", {{"LANG", "de_DE.UTF-8"}}, "en"},
      {"LANG German, no charset", {{"LANG", "de_DE"}}, "en"},
      {"LANG C", {{"LANG", "C"}}, "en"},
      {"LANG POSIX", {{"LANG", "POSIX"}}, "en"},
      {"LANG C.UTF-8", {{"LANG", "C.UTF-8"}}, "en"},
      {"upper-case language", {{"LANG", "FR_fr"}}, "fr"},
      {"a language that only starts like ours", {{"LANG", "fra_FR"}}, "en"},
      {"empty LANG", {{"LANG", ""}}, "en"},
      {"LANGUAGE list, first ours", {{"LANGUAGE", "ar:en"}}, "ar"},
      {"LANGUAGE list, first not ours", {{"LANGUAGE", "de:es:en"}}, "es"},
      {"LANGUAGE with territories", {{"LANGUAGE", "pt_BR:fr_CA"}}, "fr"},
      {"LANGUAGE with empty entries", {{"LANGUAGE", "::es"}}, "es"},
      {"LANGUAGE before LANG", {{"LANGUAGE", "ar"}, {"LANG", "fr_FR.UTF-8"}}, "ar"},
      {"LANGUAGE none ours, LANG ours", {{"LANGUAGE", "de:it"}, {"LANG", "es_ES.UTF-8"}}, "es"},
      {"LANGUAGE ignored under LANG=C", {{"LANGUAGE", "fr"}, {"LANG", "C"}}, "en"},
      {"LANGUAGE ignored under LC_ALL=POSIX",
       {{"LANGUAGE", "fr"}, {"LC_ALL", "POSIX"}, {"LANG", "es_ES"}},
       "en"},
      {"LC_ALL before LC_MESSAGES and LANG",
       {{"LC_ALL", "ar_SA.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "es_ES"}},
       "ar"},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fr_FR"}, {"LANG", "es_ES"}}, "fr"},
      {"empty LC_ALL does not count", {{"LC_ALL", ""}, {"LANG", "es_ES.UTF-8"}}, "es"},
      {"the first set variable decides, even for a language we lack",
       {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}},
       "en"},
  };
  for (const auto& c : cases) {
    // Keeps the contract of the C function: null for an unset name, otherwise a pointer that stays
    // valid while the row's map is unchanged.
    const auto getenv = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(locale_from_environment(getenv), c.expected) << c.name;
  }
}

TEST(SystemLanguage, FromAWindowsLanguageIdentifier) {
  // Windows keeps the primary language in the low ten bits and the regional variant above them.
  // 0x040c and 0x0c0c both leave 0x00c, French, so the variant does not matter.
  const std::pair<unsigned, const char*> cases[] = {
      {0x0409, "en"},  // English (United States)
      {0x0809, "en"},  // English (United Kingdom)
      {0x040c, "fr"},  // French (France)
      {0x0c0c, "fr"},  // French (Canada)
      {0x0c0a, "es"},  // Spanish (Spain, modern sort)
      {0x080a, "es"},  // Spanish (Mexico)
      {0x0401, "ar"},  // Arabic (Saudi Arabia)
      {0x1801, "ar"},  // Arabic (Morocco)
      {0x0407, "en"},  // German: not an interface language
      {0x0411, "en"},  // Japanese
      {0x0000, "en"},  // neutral
  };
  for (const auto& [langid, expected] : cases)
    EXPECT_EQ(locale_from_langid(langid), expected) << std::hex << langid;
}

// ---- the start address ------------------------------------------------------------------------

TEST(StartPath, TheConfiguredAddressInTheChosenLocale) {
  // Only a first segment that is exactly a locale is replaced, so "/english/sign-in/" stays as it
  // is. The rest of the path is kept, including whether it ends in a slash: "/en" becomes "/es".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/en/sign-in/", "ar", "/ar/sign-in/"},
      {"/en/sign-in/", "fr", "/fr/sign-in/"},
      {"/en/sign-in/", "en", "/en/sign-in/"},
      {"/en/", "es", "/es/"},
      {"/en", "es", "/es"},
      {"/en/sign-in/", "de", "/en/sign-in/"},    // not a locale: unchanged
      {"/en/sign-in/", "../x", "/en/sign-in/"},  // nor this
      {"/sign-in/", "fr", "/sign-in/"},          // no locale segment to replace
      {"/english/sign-in/", "fr", "/english/sign-in/"},
  };
  for (const auto& [configured, locale, expected] : cases)
    EXPECT_EQ(start_path(configured, locale), expected) << configured << " " << locale;
}

// ---- the settings file -------------------------------------------------------------------------

TEST(SettingsFile, RemembersTheChosenLocaleAcrossReads) {
  TempDir dir;
  const SettingsFile file(dir.path / "settings.json");
  EXPECT_EQ(file.locale(), std::nullopt) << "nothing stored yet";
  // Each round overwrites the choice of the one before, so replacing an existing file is covered
  // as well as creating it.
  for (const char* locale : {"ar", "fr", "es", "en"}) {
    auto stored = file.set_locale(locale);
    ASSERT_TRUE(stored.ok()) << stored.error();
    // A new reader, as the next start would make.
    EXPECT_EQ(SettingsFile(dir.path / "settings.json").locale(), locale);
  }
  EXPECT_FALSE(fs::exists(dir.path / "settings.json.new")) << "no temporary file left behind";
}

TEST(SettingsFile, RefusesAnythingButTheFourLocalesAndKeepsTheStoredOne) {
  TempDir dir;
  const SettingsFile file(dir.path / "settings.json");
  ASSERT_TRUE(file.set_locale("fr").ok());
  // The raw text is kept to show at the end that the refusals left the file untouched, not merely
  // that it still reads as fr.
  const std::string before = read(file.path());
  // The match is exact: case, a territory, a trailing space or a line break is enough for a
  // refusal.
  for (const char* bad : {"", "de", "EN", "fr_FR", "ar ", "../../etc", "en\n"}) {
    auto refused = file.set_locale(bad);
    ASSERT_FALSE(refused.ok()) << "accepted \"" << bad << "\"";
    EXPECT_NE(refused.error().find("unsupported locale"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("en, fr, es and ar"), std::string::npos) << refused.error();
  }
  // What reaches the log is escaped and short, whatever the page sent.
  auto refused = file.set_locale("x\n" + std::string(1000, 'y') + "\xff");
  ASSERT_FALSE(refused.ok());
  // The text sent was 1003 bytes long, with a raw line break and a byte that is not valid UTF-8.
  // The error must still be a single line of fewer than 120 bytes.
  EXPECT_EQ(refused.error().find('\n'), std::string::npos) << refused.error();
  EXPECT_LT(refused.error().size(), 120u) << refused.error();
  EXPECT_EQ(read(file.path()), before);
  EXPECT_EQ(file.locale(), "fr");
}

TEST(SettingsFile, IgnoresACorruptOrForeignStoredValue) {
  struct Case {
    const char* name;
    std::string text;
    bool problem;  // whether the log is told why
  };
  // An object without a locale member only means that nothing was chosen, so no problem is
  // reported. The last row names a valid locale and is refused for its size alone, with 70 KiB of
  // padding.
  const Case cases[] = {
      {"empty file", "", true},
      {"not JSON", "locale=ar\n", true},
      {"cut short", R"({"locale": "a)", true},
      {"JSON, not an object", R"(["ar"])", true},
      {"a language we lack", R"({"locale": "de"})", true},
      {"a locale with territory", R"({"locale": "ar_MA"})", true},
      {"upper case", R"({"locale": "AR"})", true},
      {"not a text", R"({"locale": 3})", true},
      {"null", R"({"locale": null})", true},
      {"no locale member", R"({"other": 1})", false},
      {"too large", "{\"locale\": \"ar\", \"pad\": \"" + std::string(70 * 1024, 'x') + "\"}", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const SettingsFile file(dir.path / "settings.json");
    write(file.path(), c.text);
    // Stays empty when there is nothing to report, which is how the check below tells the two
    // outcomes apart.
    std::string problem;
    EXPECT_EQ(file.locale(&problem), std::nullopt) << c.name;
    EXPECT_EQ(!problem.empty(), c.problem) << c.name << ": " << problem;
    // The start falls back to the system's language.
    EXPECT_EQ(start_locale(file, "es"), "es") << c.name;
    // Choosing again repairs the file.
    ASSERT_TRUE(file.set_locale("ar").ok()) << c.name;
    EXPECT_EQ(file.locale(), "ar") << c.name;
  }
}

TEST(SettingsFile, KeepsMembersItDoesNotKnow) {
  TempDir dir;
  const SettingsFile file(dir.path / "settings.json");
  // "later" is a member the settings code has no use for. set_locale must carry it over and change
  // only the locale, or one choice of language would erase the other data in the file.
  write(file.path(), R"({"locale": "en", "later": {"x": [1, 2]}})");
  ASSERT_TRUE(file.set_locale("es").ok());
  const auto object = nlohmann::json::parse(read(file.path()));
  EXPECT_EQ(object["locale"], "es");
  EXPECT_EQ(object["later"], nlohmann::json::parse(R"({"x": [1, 2]})"));
}

TEST(SettingsFile, AnUnwritableFolderIsAClearError) {
  TempDir dir;
  // The folder "missing" is never created, and set_locale does not create it either, so storing
  // fails with an error that names the file. Reading from there simply finds no choice.
  const SettingsFile file(dir.path / "missing" / "settings.json");
  auto stored = file.set_locale("ar");
  ASSERT_FALSE(stored.ok());
  EXPECT_NE(stored.error().find("settings.json"), std::string::npos) << stored.error();
  EXPECT_EQ(file.locale(), std::nullopt);
}

TEST(StartLocale, StoredChoiceFirstThenTheSystemsThenEnglish) {
  TempDir dir;
  const SettingsFile file(dir.path / "settings.json");
  // Nothing is stored yet, so the second argument, the system's language, decides.
  EXPECT_EQ(start_locale(file, "fr"), "fr") << "first start follows the system";
  // That argument is checked against the four locales too: de is not one of them and ends at en.
  EXPECT_EQ(start_locale(file, "de"), "en") << "a system language we lack";
  ASSERT_TRUE(file.set_locale("ar").ok());
  EXPECT_EQ(start_locale(file, "fr"), "ar") << "the choice outlives the system's language";
}

}  // namespace
}  // namespace pennix::settings
