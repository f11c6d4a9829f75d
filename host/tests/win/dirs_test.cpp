#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "config.h"
#include "platform/dirs.h"
#include "platform/win/utf16.h"
#include "services/log.h"
#include "temp_folder.h"

namespace pennix::platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsDirs, UnderTheUsersLocalApplicationData) {
  const std::string id = config::compiled().identity.identifier;
  auto dirs = UserDirs::from_environment(id);
  ASSERT_TRUE(dirs) << dirs.error();
  // The known folder and the environment's %LOCALAPPDATA% name the same place.
  wchar_t env[MAX_PATH + 1];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", env, MAX_PATH + 1);
  ASSERT_GT(n, 0u);
  const fs::path root = fs::path(std::wstring(env, n)) / L"com.pennix.desktop";
  EXPECT_EQ(dirs->data, root / L"data");
  EXPECT_EQ(dirs->cache, root / L"cache");
  EXPECT_EQ(dirs->logs, root / L"logs");
}

// A user whose name is outside the ANSI code page: every folder and the log file must land at
// exactly that path, not at a "?"-mangled one.
TEST(WindowsDirs, UserNamesOutsideAscii) {
  const wchar_t* users[] = {
      L"Zo\u00E9 \u00C6r\u00F8sk\u00F8bing",  // Latin with accents
      L"\u0645\u062D\u0645\u062F",            // Arabic
      L"\u5C71\u7530 \u592A\u90CE",           // Japanese, with a blank
      L"\U0001F4B8 money",                    // outside the BMP
  };
  win::TempFolder temp;
  for (const wchar_t* user : users) {
    const fs::path local = temp.path / L"Users" / user / L"AppData" / L"Local";
    const UserDirs dirs = UserDirs::under(local, "com.pennix.desktop");
    for (const fs::path& dir : {dirs.data, dirs.cache, dirs.logs}) {
      auto ok = ensure_private_dir(dir);
      ASSERT_TRUE(ok) << ok.error();
      const DWORD attributes = GetFileAttributesW(dir.c_str());
      ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << win::path_to_utf8(dir);
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    auto log = services::Log::open(dirs.logs, "Pennix", 40000, 2, false);
    ASSERT_TRUE(log) << log.error();
    (*log)->info("started for " + win::path_to_utf8(fs::path(user)));
    (*log)->flush();
    const fs::path expected = local / L"com.pennix.desktop" / L"logs" / L"Pennix.log";
    EXPECT_EQ((*log)->file(), expected);
    std::ifstream in(expected, std::ios::binary);
    ASSERT_TRUE(in) << win::path_to_utf8(expected);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[info] started for " + win::path_to_utf8(fs::path(user))),
              std::string::npos)
        << text.str();
  }
}

TEST(WindowsDirs, RefusesAFileWhereTheFolderBelongs) {
  win::TempFolder temp;
  const fs::path taken = temp.path / L"data";
  std::ofstream(taken) << "x";
  EXPECT_FALSE(ensure_private_dir(taken));
  EXPECT_TRUE(ensure_private_dir(temp.path / L"fresh" / L"deeper"));
}

}  // namespace
}  // namespace pennix::platform
