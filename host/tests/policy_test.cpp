/*
 * Checks the rules around the window: which addresses load inside it, which pages are granted
 * permissions, what name a download is saved under, and whether a folder contains a graphics
 * render node. The first three map an input straight to an answer and are tested from tables. The
 * last one looks at a directory, so its test builds a small tree and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/policy.h"

namespace pennix::platform {
namespace {

TEST(WindowPolicy, WhatLoadsInsideTheWindow) {
  const std::pair<const char*, bool> cases[] = {
      {"app://localhost/en/sign-in/", true},
      {"app://localhost/en/account?x=1#y", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"data:text/csv,a,b", true},
      {"blob:app://localhost/0b4f-11", true},
      {"blob:https://evil.example/0b4f-11", false},
      {"https://example.com/", false},
      {"http://127.0.0.1:54321/auth/v1/verify", false},
      {"app://localhost.evil/", false},
      {"app://evil/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"pennix://auth/callback", false},
      {"", false},
  };
  for (const auto& [address, inside] : cases)
    EXPECT_EQ(may_load_inside(address), inside) << address;
}

TEST(WindowPolicy, PermissionsOnlyForTheAppOrigin) {
  using K = PermissionKind;
  struct Case {
    K kind;
    const char* page;
    bool granted;
  };
  // Kind and page must both fit: kOther is refused even on the app origin, and an empty page
  // address gets nothing.
  const Case cases[] = {
      {K::kMicrophoneOrCamera, "app://localhost/en/account", true},
      {K::kDeviceInfo, "app://localhost/en/account", true},
      {K::kOther, "app://localhost/en/account", false},
      {K::kMicrophoneOrCamera, "https://example.com/", false},
      {K::kMicrophoneOrCamera, "data:text/html,x", false},
      {K::kMicrophoneOrCamera, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grant_permission(c.kind, c.page), c.granted)
        << c.page << " kind " << static_cast<int>(c.kind);
}

TEST(WindowPolicy, DownloadFileNames) {
  // Only the part after the last slash or backslash is kept, so "..\\..\\boot.ini" becomes
  // "boot.ini". Control characters are removed, not replaced. If nothing, "." or ".." is left, the
  // name falls back to "download".
  const std::pair<const char*, const char*> cases[] = {
      {"expenses-2026-12.csv", "expenses-2026-12.csv"},
      {"../expenses.csv", "expenses.csv"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {".hidden.csv", ".hidden.csv"},
      {"a\nb\tc.csv", "abc.csv"},
      {"report final.csv", "report final.csv"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;
}

TEST(WindowPolicy, GraphicsProcessorFoundByItsRenderNode) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("pennix-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // The name varies only with the test seed, so an earlier run may have left the same folder
  // behind; its entries must not sway the answers.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "display-only");
  std::filesystem::create_directories(root / "gpu");
  std::filesystem::create_directories(root / "empty");
  // Ordinary files are enough, as the check goes by entry names: card0 alone does not count,
  // renderD128 does.
  std::ofstream(root / "display-only" / "card0").put('\n');
  std::ofstream(root / "gpu" / "card0").put('\n');
  std::ofstream(root / "gpu" / "renderD128").put('\n');
  EXPECT_TRUE(has_gpu_render_node(root / "gpu"));
  EXPECT_FALSE(has_gpu_render_node(root / "display-only"));
  EXPECT_FALSE(has_gpu_render_node(root / "empty"));
  // A folder that does not exist gives a plain false, not an exception.
  EXPECT_FALSE(has_gpu_render_node(root / "missing"));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace pennix::platform
