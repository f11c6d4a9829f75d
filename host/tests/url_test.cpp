/*
 * Checks the URL helpers against tables of inputs and expected results: decoding, parsing,
 * redaction and origins. Each test loops over its own table and shares no state with the others.
 * The input is streamed into the checks, so a failure names its row.
 */
#include <gtest/gtest.h>

#include "url.h"

namespace pennix::url {
namespace {

TEST(Url, PercentDecode) {
  // The expected value is an optional, which keeps a refused input apart from an empty result: ""
  // decodes to "", while "%4" lacks its second hex digit and gives nullopt.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/a%20b", "/a b"},    {"%2e%2e/", "../"},
      {"%2E", "."},          {"plain", "plain"},
      {"%", std::nullopt},   {"%4", std::nullopt},
      {"%zz", std::nullopt}, {"a%g1", std::nullopt},
      {"%41%42", "AB"},      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(Url, ParseAbsolute) {
  struct Case {
    const char* in;
    const char* scheme;  // nullptr: not an absolute URL
  };
  // Schemes come back in lower case, and something must follow the colon: "pennix:opaque" parses,
  // "pennix:" does not.
  const Case cases[] = {
      {"pennix://auth/callback?code=x", "pennix"},
      {"PENNIX://auth", "pennix"},
      {"pennix:opaque", "pennix"},
      {"https://example.com/", "https"},
      {"web+app:x", "web+app"},
      {"pennix:", nullptr},
      {"not a url", nullptr},
      {"hello", nullptr},
      {"1pennix://auth", nullptr},
      {"://auth", nullptr},
      {"pennix://auth/call back", nullptr},
      {"pennix://auth\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_absolute(c.in);
    if (!c.scheme) {
      EXPECT_FALSE(parsed.has_value()) << c.in;
    } else {
      // ASSERT leaves the test here, so the next line never reads an empty optional.
      ASSERT_TRUE(parsed.has_value()) << c.in;
      EXPECT_EQ(parsed->scheme, c.scheme) << c.in;
    }
  }
}

TEST(Url, Redact) {
  const std::pair<const char*, const char*> cases[] = {
      {"pennix://auth/callback?code=secret", "pennix://auth/callback"},
      {"pennix://auth/callback#access_token=t&refresh_token=r", "pennix://auth/callback"},
      {"pennix://auth/callback?code=a#b", "pennix://auth/callback"},
      {"app://localhost/en/sign-in/", "app://localhost/en/sign-in/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact(in), out) << in;
}

TEST(Url, RedactText) {
  // An address inside text ends at a blank or a quote, and only its query goes; a ? or # outside
  // an address stays.
  const std::pair<const char*, const char*> cases[] = {
      {"started with pennix://auth/callback?code=abc", "started with pennix://auth/callback"},
      {"link \"https://x.io/p?token=1\" refused", "link \"https://x.io/p\" refused"},
      {"a=pennix://auth?code=1 b", "a=pennix://auth b"},
      {"no address? here # nothing", "no address? here # nothing"},
      {"ratio 1:2?x", "ratio 1:2?x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_text(in), out) << in;
}

TEST(Url, OriginOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"app://localhost/en/sign-in/", "app://localhost"},
      {"APP://LOCALHOST", "app://localhost"},
      {"app://localhost.evil/x", "app://localhost.evil"},
      {"app://localhost@evil/x", "app://localhost@evil"},
      {"https://example.com?x", "https://example.com"},
      {"about:blank", ""},
      {"data:text/html,x", ""},
      {"app:///x", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(origin_of(in), out) << in;
}

}  // namespace
}  // namespace pennix::url
