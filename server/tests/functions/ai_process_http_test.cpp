// ai-process over HTTP: a real pennix-backend (with its own PostgreSQL) on loopback, a signed-in
// user, and the multipart request the interface sends, with espeak-ng and Festival speech.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "backend_process.h"

// Starts one backend for the whole suite, signs a user in through a mailed link, and posts
// multipart recordings to /functions/v1/ai-process, checking the status and JSON that come back.
// The backend and the access token sit in two file-wide variables filled by SetUpTestSuite, so
// sign_in and the tests rely on that having run. Speech is made on the spot by outside programs
// that posix_spawnp starts with the environment declared here; they write into a temporary
// directory and the sound is read back as a string. form then wraps that string in the fields of a
// request.
extern char** environ;

using nlohmann::json;
using pennix::testing::BackendProcess;
using pennix::testing::kPublishableKey;

namespace {

// Filled in SetUpTestSuite and reset in TearDownTestSuite, so the backend object is destroyed at a
// set point and not during static destruction at exit.
std::unique_ptr<BackendProcess> g_backend;
std::string g_token;

// An empty token leaves out the Authorization header: sign_in needs that before it has a token,
// and the refusal test uses it to get its 401. The apikey header goes out either way.
httplib::Headers headers(const std::string& token) {
  httplib::Headers h = {{"apikey", kPublishableKey}};
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

// Finds the first "name=" in the link as plain text and returns what follows up to "&", "#" or the
// end, without percent-decoding. A missing name gives an empty string.
std::string param(const std::string& url, const std::string& name) {
  auto pos = url.find(name + "=");
  if (pos == std::string::npos) return {};
  auto end = url.find_first_of("&#", pos);
  // end is a position but substr wants a length, so the start of the value is taken off. With
  // "token=abc&" at position 10, end is 19 and 19 - 10 - 5 - 1 leaves 3 characters.
  return url.substr(pos + name.size() + 1,
                    end == std::string::npos ? std::string::npos : end - pos - name.size() - 1);
}

// Asks for a magic link, reads the sent mail from the backend's own message list with the owner's
// cookie, and trades the token in the link for an access token.
std::string sign_in(const std::string& email) {
  auto c = g_backend->client();
  auto r = c.Post("/auth/v1/otp", headers(""), json{{"email", email}}.dump(), "application/json");
  EXPECT_TRUE(r && r->status == 200);
  auto m = c.Get("/_mail/messages.json", {{"Cookie", g_backend->owner_cookie()}});
  std::string link;
  // The loop runs on after a match, so the last message listed for this address supplies the link.
  for (auto& msg : json::parse(m->body))
    if (msg["to"] == email) link = msg["link"];
  auto v = c.Post("/auth/v1/verify", headers(""),
                  json{{"token_hash", param(link, "token")}, {"type", "magiclink"}}.dump(),
                  "application/json");
  EXPECT_TRUE(v && v->status == 200);
  return json::parse(v->body)["access_token"];
}

// Returns the bytes of the WAV file, or an empty string when the directory or the process could
// not be created or no file was written. Callers assert that the result is not empty.
std::string speak(const std::string& text) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char dir[] = "/tmp/pennix-http-audio-XXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string wav = std::string(dir) + "/s.wav";
  std::vector<std::string> args = {"espeak-ng", "-v", "en-us", "-w", wav, text};
  // The pointers refer to the strings inside args, so args must stay alive and unchanged until the
  // spawn; the closing null marks the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  // The file is complete only once the program has ended, and waiting also reaps the child.
  waitpid(pid, &status, 0);
  std::ifstream in(wav, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove_all(dir);
  return ss.str();
}

// Each part is name, content, file name and content type. The audio part keeps its webm label
// whatever bytes it is given, and wallets can be replaced so that a test can send broken JSON.
httplib::MultipartFormDataItems form(
    const std::string& audio,
    const std::string& wallets = R"([{"name":"Personal","description":null}])") {
  return {
      {"audio", audio, "voice-expense.webm", "audio/webm;codecs=opus"},
      {"provider", "groq_whisper", "", ""},
      {"wallets", wallets, "", ""},
      {"categories",
       R"([{"id":"transport","names":{"en":"Transport"},"description":"taxi, fuel"},{"id":"other","names":{"en":"Other"},"description":null}])",
       "", ""},
      {"currencies",
       R"([{"code":"USD","symbol":"$","display_name":"US Dollar","spoken_forms":["dollar","dollars"],"is_popular":true}])",
       "", ""},
      {"dictionaryHints", "[]", "", ""},
      {"correctionMappings", "[]", "", ""},
  };
}

class AiProcessHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The backend must exist first, because sign_in talks to it through g_backend.
    g_backend = std::make_unique<BackendProcess>();
    g_token = sign_in("voice@example.com");
  }
  static void TearDownTestSuite() { g_backend.reset(); }
};

TEST_F(AiProcessHttp, SpokenExpenseIsTranscribedAndInterpreted) {
  std::string audio = speak("i paid fifteen dollars for a taxi yesterday");
  ASSERT_FALSE(audio.empty());
  auto c = g_backend->client();
  auto r = c.Post("/functions/v1/ai-process", headers(g_token), form(audio));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto a = json::parse(r->body);
  EXPECT_EQ(a["transcript"], "i paid fifteen dollars for a taxi yesterday");
  ASSERT_EQ(a["expenses"].size(), 1u);
  EXPECT_EQ(a["expenses"][0]["amount"], 15);
  EXPECT_EQ(a["expenses"][0]["currency"], "USD");
  EXPECT_EQ(a["expenses"][0]["category"], "transport");
}

// Festival's HTS voice through text2wave: another synthesiser than espeak-ng, so a recogniser
// that only hears one of them fails here.
std::string speak_festival(const std::string& text) {
  char dir[] = "/tmp/pennix-http-audio-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string txt = std::string(dir) + "/s.txt", wav = std::string(dir) + "/s.wav";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // text file before text2wave opens it.
  std::ofstream(txt) << text << "\n";
  std::vector<std::string> args = {"text2wave", "-eval", "(voice_cmu_us_slt_arctic_hts)",
                                   "-o",        wav,     txt};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  std::string out;
  // A failed start falls through to the clean-up below, so the directory is removed on both paths
  // and out stays empty.
  if (posix_spawnp(&pid, "text2wave", nullptr, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(wav, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
  }
  std::filesystem::remove_all(dir);
  return out;
}

// Looks for an executable before a test depends on it. An unset PATH counts as empty, and empty
// entries are passed over.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string d;
  while (std::getline(dirs, d, ':'))
    if (!d.empty() && access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

TEST_F(AiProcessHttp, FestivalVoiceIsTranscribedAndInterpreted) {
  if (!on_path("text2wave")) GTEST_SKIP() << "text2wave (festival) is not installed";
  std::string audio = speak_festival("i paid twenty two dollars for a taxi yesterday");
  ASSERT_FALSE(audio.empty()) << "text2wave made no audio (is festvox-us-slt-hts installed?)";
  auto c = g_backend->client();
  auto r = c.Post("/functions/v1/ai-process", headers(g_token), form(audio));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto a = json::parse(r->body);
  EXPECT_EQ(a["transcript"], "i paid twenty two dollars for a taxi yesterday");
  ASSERT_EQ(a["expenses"].size(), 1u) << r->body;
  EXPECT_EQ(a["expenses"][0]["amount"], 22);
  EXPECT_EQ(a["expenses"][0]["currency"], "USD");
  EXPECT_EQ(a["expenses"][0]["category"], "transport");
}

TEST_F(AiProcessHttp, YesterdayIsTheDayBeforeTheDevicesDay) {
  // The device is a day ahead of the backend's UTC calendar (a time zone east of it, late in
  // the day): "yesterday" is the backend's today, not the day before it.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // If midnight UTC passed between this point and the request, the backend's day would no longer
  // be utc_today. 23:57 still runs, 23:58 skips.
  if (tm.tm_hour == 23 && tm.tm_min >= 58) GTEST_SKIP() << "too close to midnight UTC";
  char utc_today[11];
  std::strftime(utc_today, sizeof utc_today, "%Y-%m-%d", &tm);
  // UTC has no clock changes, so 24 hours move the date by exactly one day. tm can be reused
  // because utc_today is already formatted.
  std::time_t tomorrow = now + 24 * 3600;
  gmtime_r(&tomorrow, &tm);
  char device_today[11];
  std::strftime(device_today, sizeof device_today, "%Y-%m-%d", &tm);

  std::string audio = speak("i paid fifteen dollars for a taxi yesterday");
  ASSERT_FALSE(audio.empty());
  auto fields = form(audio);
  // With a UTC day of 2025-03-12 this sends 2025-03-13, so "yesterday" must be 2025-03-12;
  // counting from the backend's own day would give 2025-03-11.
  fields.push_back({"localDate", device_today, "", ""});
  fields.push_back({"timeZone", "Pacific/Kiritimati", "", ""});
  auto c = g_backend->client();
  auto r = c.Post("/functions/v1/ai-process", headers(g_token), fields);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto a = json::parse(r->body);
  ASSERT_EQ(a["expenses"].size(), 1u);
  EXPECT_EQ(a["expenses"][0]["date"], utc_today);
}

TEST_F(AiProcessHttp, RefusalsAreJsonWithTheirStatus) {
  auto c = g_backend->client();
  auto no_token = c.Post("/functions/v1/ai-process", headers(""), form("x"));
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 401);

  auto bad_json = c.Post("/functions/v1/ai-process", headers(g_token), form("x", "[{"));
  ASSERT_TRUE(bad_json);
  EXPECT_EQ(bad_json->status, 400);
  EXPECT_NE(json::parse(bad_json->body)["error"].get<std::string>().find("wallets"),
            std::string::npos);

  // a body over 25 MB: 413 with a JSON error that the panel shows as it is
  std::string big(25u * 1024u * 1024u + 1024u, '\0');
  // The audio part alone is 26,215,424 bytes, 1 KB over 25 MB, so the limit is passed whatever the
  // other parts add.
  auto too_big = c.Post("/functions/v1/ai-process", headers(g_token), form(big));
  ASSERT_TRUE(too_big);
  EXPECT_EQ(too_big->status, 413);
  // With exceptions turned off, a body that is not JSON gives a discarded value, which fails the
  // next check and prints the body.
  auto j = json::parse(too_big->body, nullptr, false);
  ASSERT_TRUE(j.is_object()) << too_big->body;
  EXPECT_TRUE(j.contains("error"));
}

// A recording that is an HLS playlist naming a sound file on the server's disk: ffmpeg reads
// only the recording itself, in a recorder's container, so the request fails with a clear 400
// and the backend goes on serving.
TEST_F(AiProcessHttp, ARecordingNamingAnotherFileIsRefusedAndTheBackendKeepsServing) {
  char dir[] = "/tmp/pennix-http-crafted-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  // mkdtemp makes the directory private to its owner. Opening it, and the segment further down,
  // keeps file permissions from being the reason for the refusal.
  chmod(dir, 0755);
  const std::string segment = std::string(dir) + "/secret.ts";
  // Makes a real two-second AAC file, so the refusal cannot come from a missing or broken segment.
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel",
                                   "error",  "-y",       "-f",
                                   "lavfi",  "-i",       "sine=frequency=440:duration=2",
                                   "-c:a",   "aac",      segment};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  chmod(segment.c_str(), 0644);

  const std::vector<std::string> recordings = {
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n" + segment +
          "\n#EXT-X-ENDLIST\n",
      "ffconcat version 1.0\nfile '" + segment + "'\n",
  };
  auto c = g_backend->client();
  for (const auto& recording : recordings) {
    SCOPED_TRACE(recording);
    auto r = c.Post("/functions/v1/ai-process", headers(g_token), form(recording));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    auto j = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r->body;
    EXPECT_EQ(j.value("error", ""), "The recording could not be decoded.");
  }
  std::filesystem::remove_all(dir);
  // The same client goes on after both refusals: the health page answers, and so does a query made
  // with the user's token.
  auto health = c.Get("/_health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  auto rest = c.Get("/rest/v1/categories?select=id", headers(g_token));
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->status, 200);
}

}  // namespace
