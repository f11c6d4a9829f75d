/*
 * Runs the one-instance claim, its message codec and the private-folder helper against the real
 * filesystem and sockets. A claim on a directory takes the primary role and listens on a socket
 * there; a later claim on the same directory becomes secondary and sends one encoded line, which
 * the primary accepts and reads to the end. Both roles live in one process here, so the first
 * claim has to stay in scope while the second is made. Tests that touch the disk get a temporary
 * directory of their own, which keeps their claims apart.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <filesystem>
#include <thread>

#include "platform/linux/dirs.h"
#include "platform/linux/single_instance.h"

namespace pennix::platform {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "pennix-si-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, hence the writable buffer.
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Reads until the peer closes, an error, or two seconds without data, so a peer that stays open
// gives a short result and no hang.
std::string read_all(int fd) {
  std::string out;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 2000) > 0) {
    const ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TEST(SingleInstance, SecondClaimHandsOverToTheFirst) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->role(), SingleInstance::Role::kPrimary);
  struct stat st {};
  ASSERT_EQ(::stat(first->socket_path().c_str(), &st), 0);
  // Group and other bits only: 0600 & 077 is 0, while 0644 would leave 044.
  EXPECT_EQ(st.st_mode & 077, 0u) << "socket must be user-only";

  auto second = SingleInstance::claim(dir.path);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->role(), SingleInstance::Role::kSecondary);

  std::string received;
  std::thread primary([&] {
    pollfd p{first->listen_fd(), POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0);
    const int fd = first->accept_peer();
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETFL, 0);
    received = read_all(fd);
    ::close(fd);
  });
  // Sent while the thread accepts; join() has to come before the check of `received`, which that
  // thread writes.
  const auto sent = second->send(encode_open("pennix://auth/callback?code=b"));
  primary.join();
  EXPECT_TRUE(sent.ok()) << (sent.ok() ? "" : sent.error());
  EXPECT_EQ(received, "open pennix://auth/callback?code=b\n");
}

TEST(SingleInstance, ReleaseLetsANewProcessTakeOver) {
  TempDir dir;
  auto first = SingleInstance::claim(dir.path);
  ASSERT_TRUE(first.ok());
  // `first` is still alive here: release() alone must remove the socket and free the role.
  first->release();
  EXPECT_FALSE(fs::exists(dir.path / "instance.sock"));
  auto next = SingleInstance::claim(dir.path);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->role(), SingleInstance::Role::kPrimary);
}

TEST(SingleInstance, StaleSocketIsReplaced) {
  TempDir dir;
  { std::ofstream(dir.path / "instance.sock") << "left behind"; }
  auto first = SingleInstance::claim(dir.path);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->role(), SingleInstance::Role::kPrimary);
}

TEST(SingleInstance, Decode) {
  using K = Forwarded::Kind;
  struct Case {
    std::string message;
    // nullopt: decode must refuse the message.
    std::optional<K> kind;
    const char* address;
  };
  const Case cases[] = {
      {"open pennix://auth/callback?code=x\n", K::kOpen, "pennix://auth/callback?code=x"},
      {"raise\n", K::kRaise, ""},
      {"open https://evil.example/\n", K::kOpen, "https://evil.example/"},  // checked later
      {"open pennix://a\nopen pennix://b\n", std::nullopt, ""},
      {"open \n", std::nullopt, ""},
      {"open pennix://a", std::nullopt, ""},
      {"raise", std::nullopt, ""},
      {"run rm -rf /\n", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"open pennix://" + std::string(kMaxMessage, 'a') + "\n", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto d = decode(c.message);
    ASSERT_EQ(d.has_value(), c.kind.has_value()) << c.message.substr(0, 40);
    if (d) {
      EXPECT_EQ(d->kind, *c.kind);
      EXPECT_EQ(d->address, c.address);
    }
  }
  EXPECT_EQ(decode(encode_open("pennix://x")).value().address, "pennix://x");
  EXPECT_EQ(decode(encode_raise()).value().kind, K::kRaise);
}

TEST(PrivateDir, CreatesAndTightens) {
  TempDir dir;
  const fs::path fresh = dir.path / "a" / "com.pennix.desktop";
  // Neither `a` nor the leaf exists yet, so the parent is created as well.
  ASSERT_TRUE(ensure_private_dir(fresh).ok());
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const fs::path loose = dir.path / "loose";
  fs::create_directory(loose);
  ::chmod(loose.c_str(), 0755);
  ASSERT_TRUE(ensure_private_dir(loose).ok());
  ASSERT_EQ(::stat(loose.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  const fs::path link = dir.path / "link";
  fs::create_directory_symlink(fresh, link);
  // The link leads to `fresh`, which passed above, so it is the link itself that is refused.
  EXPECT_FALSE(ensure_private_dir(link).ok()) << "a symlink is not our folder";
  const fs::path file = dir.path / "file";
  { std::ofstream(file) << "x"; }
  EXPECT_FALSE(ensure_private_dir(file).ok());
}

}  // namespace
}  // namespace pennix::platform
