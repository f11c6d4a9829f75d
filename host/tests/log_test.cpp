/*
 * Runs the file log in temporary folders and reads its files back from disk. Records go to
 * Pennix.log, and once the size limit is reached older ones move on to Pennix.1.log and
 * Pennix.2.log. The tests look for the level tags, for addresses stripped of their query and
 * fragment, and for an unbroken sequence of records across a rotation.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/log.h"

namespace pennix::services {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "pennix-log-XXXXXX").string();
    // mkdtemp writes the generated name over the six X in place, so it needs a writable buffer and
    // not a temporary string.
    path = ::mkdtemp(t.data());
  }
  // The tests declare the folder before the log, so the log is destroyed first and its files are
  // removed after that.
  ~TempDir() { fs::remove_all(path); }
};

// A file that cannot be opened reads as an empty string, which fails the searches for expected
// text.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Log, WritesEveryLevelToTheProductFile) {
  TempDir dir;
  auto log = Log::open(dir.path / "logs", "Pennix", 40000, 2, false);
  ASSERT_TRUE(log.ok()) << log.error();
  EXPECT_EQ((*log)->file(), dir.path / "logs" / "Pennix.log");
  const std::pair<Level, const char*> cases[] = {{Level::kTrace, "[trace] t-record"},
                                                 {Level::kDebug, "[debug] d-record"},
                                                 {Level::kInfo, "[info] i-record"},
                                                 {Level::kWarn, "[warning] w-record"},
                                                 {Level::kError, "[error] e-record"}};
  // Passes on only what follows the first space: for "[trace] t-record" the log is given
  // "t-record", so the tag found in the file was added by the log.
  for (const auto& [level, text] : cases)
    (*log)->write(level, std::string(text).substr(std::string(text).find(' ') + 1));
  // Read while the log is open and without a flush, so the records must have reached the file by
  // now.
  const std::string content = read((*log)->file());
  for (const auto& [level, text] : cases) EXPECT_NE(content.find(text), std::string::npos) << text;
}

TEST(Log, NeverWritesCodesOrTokens) {
  TempDir dir;
  auto log = Log::open(dir.path, "Pennix", 40000, 2, false);
  ASSERT_TRUE(log.ok());
  const std::pair<const char*, const char*> cases[] = {
      {"started with deep link pennix://auth/callback?code=SECRET1",
       "started with deep link pennix://auth/callback"},
      {"handed over pennix://auth/callback#access_token=SECRET2&refresh_token=SECRET3",
       "handed over pennix://auth/callback"},
      {"opened https://127.0.0.1:54321/auth/v1/verify?token=SECRET4&type=magiclink",
       "opened https://127.0.0.1:54321/auth/v1/verify"},
      {"line one\nSECRET-free line two", "line one SECRET-free line two"},
  };
  for (const auto& [in, out] : cases) (*log)->info(in);
  const std::string content = read((*log)->file());
  // The parameter names must go along with the values; "token=" also covers access_token= and
  // refresh_token=.
  for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4", "code=", "token="})
    EXPECT_EQ(content.find(secret), std::string::npos) << secret;
  for (const auto& [in, out] : cases) EXPECT_NE(content.find(out), std::string::npos) << out;
}

TEST(Log, RotatesAt40000Bytes) {
  TempDir dir;
  auto log = Log::open(dir.path, "Pennix", 40000, 2, false);
  ASSERT_TRUE(log.ok());
  // Each record is at least 302 bytes with its number and space, so 400 of them exceed the 120000
  // bytes that three files can hold and the oldest are discarded.
  const std::string record(300, 'x');
  for (int i = 0; i < 400; ++i) (*log)->info(std::to_string(i) + " " + record);
  (*log)->info("the last record");
  (*log)->write(Level::kInfo, std::string(100000, 'y'));  // one oversized record, cut short
  (*log)->flush();
  const fs::path live = dir.path / "Pennix.log";
  const fs::path first = dir.path / "Pennix.1.log";
  const fs::path second = dir.path / "Pennix.2.log";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(dir.path / "Pennix.3.log"));
  for (const auto& p : {live, first, second}) {
    EXPECT_LE(fs::file_size(p), 40000u) << p;
    EXPECT_GT(fs::file_size(p), 0u) << p;
  }
  // Nothing is lost at the seam: the rotated file ends with the record just before the live
  // file's first one.
  const std::string live_text = read(live), first_text = read(first);
  // Skips two closing brackets, the second being the level's, and reads the number behind it:
  // "...] [info] 42 xxx" gives 42, as stoi stops at the space.
  const auto number_after_level = [](const std::string& line) {
    return std::stoi(line.substr(line.find("] ", line.find("] ") + 2) + 2));
  };
  const std::string live_first_line = live_text.substr(0, live_text.find('\n'));
  // Starting at size - 2 steps over the final line break, so the search finds the one before the
  // last record.
  const std::string rotated_tail =
      first_text.substr(first_text.rfind('\n', first_text.size() - 2) + 1);
  EXPECT_EQ(number_after_level(rotated_tail) + 1, number_after_level(live_first_line));
  EXPECT_NE(live_text.find("the last record"), std::string::npos);
  // Of the 100000 letters exactly kMaxMessage are kept: a run of that length is found, one letter
  // more is not.
  EXPECT_NE(live_text.find(std::string(Log::kMaxMessage, 'y')), std::string::npos);
  EXPECT_EQ(live_text.find(std::string(Log::kMaxMessage + 1, 'y')), std::string::npos);
}

}  // namespace
}  // namespace pennix::services
