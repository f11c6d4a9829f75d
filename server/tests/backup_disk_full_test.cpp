// A full disk: the backend's data folder on a small tmpfs of its own (a private mount
// namespace, so nothing outside this test process sees it), filled by the test. Writes must
// answer 507 with a JSON message and lose nothing already saved; reads keep working; once
// space is freed, writes work again without a restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "backup_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pennix::testing;

namespace {

std::string g_folder, g_skip;

bool write_all(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// Runs before any thread exists: a mount namespace cannot be entered by a threaded process.
std::string private_tmpfs(const std::string& folder, const char* size) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("unprivileged user namespaces unavailable: ") + std::strerror(errno);
    if (!write_all("/proc/self/setgroups", "deny") ||
        !write_all("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_all("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return "cannot map this user into its namespace";
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make mounts private: ") + std::strerror(errno);
  const std::string options = std::string("size=") + size + ",mode=0711";
  if (::mount("pennix-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  return {};
}

// Fills the file system holding `path` to the last block.
void fill(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string chunk(1 << 20, 'z');
  for (std::size_t size = chunk.size(); size >= 512; size /= 4)
    while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
    }
  ::fsync(fd);
  ::close(fd);
}

// Text that does not compress, so every row takes new pages.
std::string incompressible(int seed, std::size_t length) {
  std::string out;
  unsigned x = 2463534242u + static_cast<unsigned>(seed) * 7919u;
  while (out.size() < length) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.push_back(static_cast<char>('a' + x % 26));
  }
  return out;
}

class DiskFull : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_folder = temporary_folder("disk-full");
    g_skip = private_tmpfs(g_folder, "160m");
  }
  static void TearDownTestSuite() {
    ::umount2(g_folder.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(g_folder, ec);
  }
};

TEST_F(DiskFull, WritesAnswer507AndReadsGoOn) {
  if (!g_skip.empty()) GTEST_SKIP() << "no size-limited folder here: " << g_skip;
  const std::string data = g_folder + "/data";
  BackendProcess backend({}, {}, data);
  const SignedIn user = sign_in(backend, "salma@example.com");
  auto c = backend.client();
  auto insert = [&](int n) {
    return c.Post("/rest/v1/expenses", rest_headers(user.access),
                  json{{"user_id", user.id},
                       {"amount", n + 1},
                       {"currency", "MAD"},
                       {"item", "مصروف " + std::to_string(n)},
                       {"raw_transcript", incompressible(n, 9000)},
                       {"date", "2026-12-18"}}
                      .dump(),
                  "application/json");
  };
  int saved = 0;
  for (; saved < 5; ++saved) ASSERT_EQ(insert(saved)->status, 201);

  fill(g_folder + "/filler");
  int refused_status = 0;
  std::string refused_body;
  for (int n = saved, end = saved + 300; n < end; ++n) {
    auto r = insert(n);
    ASSERT_TRUE(r);
    if (r->status == 201) {
      ++saved;
      continue;
    }
    refused_status = r->status;
    refused_body = r->body;
    break;
  }
  ASSERT_NE(refused_status, 0) << "300 inserts fitted on a full disk";
  EXPECT_EQ(refused_status, 507) << refused_body;
  const json error = json::parse(refused_body);
  EXPECT_EQ(error["code"], "53100");
  EXPECT_NE(error["message"].get<std::string>().find("disk is full"), std::string::npos);

  auto read = c.Get("/rest/v1/expenses?select=id,item", rest_headers(user.access));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(json::parse(read->body).size(), static_cast<std::size_t>(saved));

  fs::remove(g_folder + "/filler");
  auto again = insert(10000);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 201) << again->body;
}

}  // namespace
