// Storage paths and browser origins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "http/server.h"
#include "storage/storage.h"

namespace fs = std::filesystem;

TEST(StoragePaths, TraversalTable) {
  char tmpl[] = "/tmp/pennix-storage-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = fs::path(tmpl) / "objects";
  fs::create_directories(root / "pennix_releases" / "v1");
  std::ofstream(root / "pennix_releases" / "latest.json") << "{}";
  std::ofstream(root / "pennix_releases" / "v1" / "setup.exe") << "x";
  std::ofstream(fs::path(tmpl) / "secret.txt") << "secret";
  fs::create_symlink(fs::path(tmpl) / "secret.txt", root / "pennix_releases" / "link.txt");

  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"pennix_releases", "latest.json", true},
      {"pennix_releases", "v1/setup.exe", true},
      {"pennix_releases", "../../secret.txt", false},
      {"pennix_releases", "v1/../../../secret.txt", false},
      {"..", "secret.txt", false},
      {"pennix_releases", "/etc/passwd", false},
      {"pennix_releases", "v1//setup.exe", false},
      {"pennix_releases", "link.txt", false},
      {"pennix_releases", ".hidden", false},
      {"pennix_releases", "v1\\..\\..\\secret.txt", false},
      {"pennix_releases", "missing.json", false},
      {"pennix_releases", "", false},
      {"pennix_releases/v1", "setup.exe", false},
  };
  for (const auto& [bucket, path, found] : cases)
    EXPECT_EQ(pennix::storage::resolve_public_object(root.string(), bucket, path).has_value(),
              found)
        << bucket << " / " << path;
  fs::remove_all(tmpl);
}

TEST(Origins, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"app://localhost", true},
      {"http://127.0.0.1:5173", true},
      {"http://localhost:3000", true},
      {"http://localhost", true},
      {"https://evil.example.com", false},
      {"http://localhost.evil.example.com", false},
      {"http://127.0.0.1:5173.evil.com", false},
      {"app://localhost.evil", false},
      {"null", false},
      {"", false},
  };
  for (const auto& [origin, expected] : cases)
    EXPECT_EQ(pennix::http::origin_allowed(origin), expected) << origin;
}
