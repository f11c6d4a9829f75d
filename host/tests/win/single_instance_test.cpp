/*
 * Tests the handover between a running instance and a later start over a named pipe. The first
 * claim of a pipe name becomes primary and waits in `receive`; a later claim of the same name
 * becomes secondary and passes its message with `send`. Both ends live in this one process, so a
 * blocking `receive` runs on its own thread and its result is read after the join. Other tests
 * check the pipe's access list, and that `stop` ends a wait and `release` gives the name up.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/single_instance.h"
#include "platform/win/utf16.h"

namespace pennix::platform {
namespace {

// The process id keeps parallel runs apart and the counter keeps the tests of one run apart, so no
// test meets a pipe, or a running Pennix, that is not its own.
std::wstring test_pipe() {
  static std::atomic<int> n{0};
  return L"\\\\.\\pipe\\pennix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++n);
}

TEST(WindowsInstance, SecondStartHandsOverToTheFirst) {
  const std::wstring name = test_pipe();
  auto first = SingleInstance::claim_pipe(name);
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->role(), SingleInstance::Role::kPrimary);

  struct Case {
    std::string message;
    Forwarded::Kind kind;
    std::string address;
  };
  // Covers plain and non-ASCII addresses, one of over 3000 bytes that has to arrive whole, and a
  // raise, which carries no address.
  const Case cases[] = {
      {encode_open("pennix://auth/callback?code=abc"), Forwarded::Kind::kOpen,
       "pennix://auth/callback?code=abc"},
      {encode_open("pennix://auth/callback#error_description=Zo\xC3\xA9 \xD8\xAE\xD8\xB7\xD8\xA3"),
       Forwarded::Kind::kOpen,
       "pennix://auth/callback#error_description=Zo\xC3\xA9 \xD8\xAE\xD8\xB7\xD8\xA3"},
      {encode_open("pennix://auth/callback?code=" + std::string(3000, 'x')), Forwarded::Kind::kOpen,
       "pennix://auth/callback?code=" + std::string(3000, 'x')},
      {encode_raise(), Forwarded::Kind::kRaise, ""},
  };
  for (const auto& c : cases) {
    std::optional<std::string> received;
    // `receive` blocks until a client has written, so it cannot share a thread with `send`.
    // `received` is read only after the join.
    std::thread primary([&] {
      auto r = first->receive();
      if (r) received = *r;
    });
    // Each case is a new secondary against the same primary, which shows that the pipe accepts
    // another client after serving one.
    auto second = SingleInstance::claim_pipe(name);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->role(), SingleInstance::Role::kSecondary);
    auto sent = second->send(c.message);
    EXPECT_TRUE(sent) << (sent ? "" : sent.error());
    primary.join();
    ASSERT_TRUE(received) << "the first instance received nothing";
    const auto decoded = decode(*received);
    ASSERT_TRUE(decoded) << *received;
    EXPECT_EQ(decoded->kind, c.kind);
    EXPECT_EQ(decoded->address, c.address);
  }
}

TEST(WindowsInstance, OnlyTheUserIsOnThePipesAccessList) {
  auto first = SingleInstance::claim_pipe(test_pipe());
  ASSERT_TRUE(first) << first.error();
  auto sid = win::current_user_sid();
  ASSERT_TRUE(sid) << sid.error();
  // Read from the live pipe, so the test sees the rights Windows holds and not the ones that were
  // asked for.
  auto dacl = first->access_list();
  ASSERT_TRUE(dacl) << dacl.error();
  const auto text = win::to_utf8(*dacl);
  ASSERT_TRUE(text);
  // "D:P(A;;<rights>;;;<sid>)": protected (nothing inherited), one entry, allowing this user.
  EXPECT_TRUE(text->starts_with("D:P(")) << *text;
  size_t entries = 0;
  // Each opening parenthesis starts one entry; the search resumes one character later, until none
  // is left.
  for (size_t at = text->find('('); at != std::string::npos; at = text->find('(', at + 1)) {
    ++entries;
    const size_t end = text->find(')', at);
    ASSERT_NE(end, std::string::npos);
    // Cuts the parentheses off: "(A;;x;;;S)" becomes "A;;x;;;S", so the type is at the front and
    // the account at the end.
    const std::string entry = text->substr(at + 1, end - at - 1);
    EXPECT_TRUE(entry.starts_with("A;")) << entry;
    EXPECT_TRUE(entry.ends_with(";" + *win::to_utf8(*sid))) << entry;
  }
  // Also rules out an empty list, for which the loop would check nothing.
  EXPECT_EQ(entries, 1u) << *text;
}

TEST(WindowsInstance, ReleaseLetsANewProcessTakeOverAndStopEndsTheWait) {
  const std::wstring name = test_pipe();
  auto first = SingleInstance::claim_pipe(name);
  ASSERT_TRUE(first) << first.error();
  // Three layers: whether the thread stored a result, whether `receive` succeeded, and whether it
  // brought a message. A stopped wait fills the first two and leaves the last empty.
  std::optional<Result<std::optional<std::string>>> outcome;
  std::thread waiting([&] { outcome.emplace(first->receive()); });
  // May run before the thread has reached `receive`, so a stop has to count for a wait that begins
  // after it as well.
  first->stop();
  waiting.join();
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_FALSE(**outcome) << "a stopped wait delivers no message";
  // The name must be given up first; until then another claim would come out as secondary.
  first->release();
  auto next = SingleInstance::claim_pipe(name);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->role(), SingleInstance::Role::kPrimary);
}

TEST(WindowsInstance, NoOneAnswersAfterTheFirstIsGone) {
  const std::wstring name = test_pipe();
  auto first = SingleInstance::claim_pipe(name);
  ASSERT_TRUE(first);
  // Claimed while the first is alive, which makes it secondary. The primary goes away only
  // afterwards, so `send` meets a pipe nobody serves and has to report failure.
  auto second = SingleInstance::claim_pipe(name);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->role(), SingleInstance::Role::kSecondary);
  first->release();
  EXPECT_FALSE(second->send(encode_raise()));
}

TEST(WindowsInstance, ClientOfAnotherUserIsRefused) {
  // The first instance reads the client's process id from the pipe and compares that process's
  // token user with its own; a client that cannot be checked is dropped unread. Proving it
  // needs a client running as a second account.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  // Skipped in both cases; the export that Wine adds to ntdll only selects the reason shown.
  GTEST_SKIP() << (wine ? "Wine runs every process of a prefix as its one user and cannot log "
                          "on another account (LogonUserW), so no client of another user exists"
                        : "needs a second user account to run the client as");
}

}  // namespace
}  // namespace pennix::platform
