// The optional OpenAI-compatible endpoints, against a loopback stand-in server: what the
// transcription and chat requests carry, how their answers are used, and the fall-backs to the
// offline decoder and the own parser when they fail.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "ai_process.h"
#include "ai_process_parts.h"

using namespace pennix::functions;
using nlohmann::json;

namespace {

// Builds a mono 16-bit PCM WAV in memory: a 44-byte header, then the samples. One second gives n =
// 16000, so 32000 data bytes and 32044 bytes in all.
std::string tone_wav(double seconds) {
  const int rate = 16000;
  auto n = static_cast<uint32_t>(seconds * rate);
  std::string out = "RIFF";
  // WAV numbers are little-endian, so both helpers emit the low byte first whatever the host's
  // byte order.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  // The RIFF size counts what follows its own field: 36 header bytes plus two per sample, 32036
  // for one second.
  u32(36 + n * 2);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(n * 2);
  // The step through int16_t keeps the negative half of the sine in two's complement; converting a
  // negative double straight to an unsigned type is undefined.
  for (uint32_t i = 0; i < n; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(500 * std::sin(i * 0.1))));
  return out;
}

const std::string kBoundary = "remoteTestBoundary";

// Each part opens with the delimiter and ends in CRLF, and the closing delimiter carries a
// trailing "--". The boundary must be the one call() puts in the content type, or the parts could
// not be told apart.
std::string body(const std::string& provider, bool correction = false) {
  auto field = [](const std::string& name, const std::string& value) {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
  };
  // The file name says webm while the type says WAV; the transcription test expects both to be
  // passed on as given.
  std::string b =
      "--" + kBoundary +
      "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"voice-expense.webm\"\r\n"
      "Content-Type: audio/wav\r\n\r\n" +
      tone_wav(1.0) + "\r\n";
  b += field("provider", provider);
  b += field("wallets", R"([{"name":"Personal","description":null}])");
  b +=
      field("categories", R"([{"id":"cafe","names":{"en":"Coffee"},"description":"coffee, tea"}])");
  b += field(
      "currencies",
      R"([{"code":"EUR","symbol":"€","display_name":"Euro","spoken_forms":["euros"],"is_popular":true}])");
  b += field("dictionaryHints", R"(["Carrefour","inDrive"])");
  // Matches the "car four" in the default transcript_, which is how Carrefour gets into the
  // expected results.
  b += field("correctionMappings", R"([{"from":"car four","to":"Carrefour"}])");
  b += field("language", "fr");
  if (correction) {
    b += field("originalTranscript", "coffee 3 euros");
    b += field(
        "currentExpenses",
        R"([{"amount":3,"currency":"EUR","item":"Coffee","category":"cafe","wallet":"Personal","merchant":null,"note":null,"date":"2025-03-12","is_recurring":false,"frequency":null,"is_debt":false,"due_date":null}])");
  }
  b += "--" + kBoundary + "--\r\n";
  return b;
}

// The handlers run on the server's threads and write here under mu. The counters tell a request
// that never came from one whose fields were empty.
struct Seen {
  std::mutex mu;
  std::string auth, model, language, prompt, filename, file_type, chat_body;
  size_t file_size = 0;
  int transcriptions = 0, chats = 0;
};

// Runs an HTTP server on loopback for each test, while handle_ai_process is called directly in the
// test's process. A test sets fail_transcription_, transcript_ or chat_content_ before call() and
// reads seen_ after it.
class RemoteEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Post("/v1/audio/transcriptions",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard<std::mutex> lock(seen_.mu);
                   // Counted and recorded before the failure switch is looked at, so a fall-back
                   // test can still show that the service was asked.
                   ++seen_.transcriptions;
                   seen_.auth = req.get_header_value("Authorization");
                   seen_.model = req.get_file_value("model").content;
                   seen_.language = req.get_file_value("language").content;
                   seen_.prompt = req.get_file_value("prompt").content;
                   auto file = req.get_file_value("file");
                   seen_.filename = file.filename;
                   seen_.file_type = file.content_type;
                   seen_.file_size = file.content.size();
                   if (fail_transcription_) {
                     res.status = 500;
                     res.set_content("{}", "application/json");
                     return;
                   }
                   res.set_content(json{{"text", transcript_}}.dump(), "application/json");
                 });
    server_.Post("/v1/chat/completions", [this](const httplib::Request& req,
                                                httplib::Response& res) {
      std::lock_guard<std::mutex> lock(seen_.mu);
      ++seen_.chats;
      seen_.chat_body = req.body;
      if (chat_content_.empty()) {
        res.status = 502;
        return;
      }
      // The interpretation travels as a string in choices[0].message.content, so the receiver has
      // to parse the answer and then parse that string again.
      res.set_content(
          json{{"choices",
                json::array({{{"message", {{"role", "assistant"}, {"content", chat_content_}}}}})}}
              .dump(),
          "application/json");
    });
    // Binding is separate from listening so that the port, a free one picked by the system, is
    // known before the thread starts.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until stop(), hence the thread; the wait below keeps a test from
    // sending its request before the server runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    base_ = "http://127.0.0.1:" + std::to_string(port_) + "/v1";
  }
  void TearDown() override {
    // stop() makes listen_after_bind() return; joining first would wait forever.
    server_.stop();
    thread_.join();
    // The settings outlive the fixture, so they are put back before another test could be sent to
    // the closed port.
    configure_ai_process(ai_process_settings_from_env());
  }
  void configure(bool transcribe, bool chat) {
    // Starting from the environment each time means nothing carries over from an earlier
    // configure(); an endpoint not asked for keeps the environment's value.
    auto s = ai_process_settings_from_env();
    if (transcribe) {
      s.transcribe_url = base_;
      s.transcribe_key = "test-key-123";
      s.transcribe_model = "whisper-test";
    }
    if (chat) {
      // The extra slash checks that a base URL ending in one still reaches /v1/chat/completions;
      // the transcription URL is given without it.
      s.chat_url = base_ + "/";
      s.chat_model = "chat-test";
    }
    configure_ai_process(s);
  }
  json call(const std::string& provider, bool correction = false) {
    auto r = handle_ai_process("multipart/form-data; boundary=" + kBoundary,
                               body(provider, correction), "u");
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body, nullptr, false);
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string base_;
  Seen seen_;
  std::string transcript_ = "café 3 euros chez car four hier";
  bool fail_transcription_ = false;
  // Empty is the failure switch: the chat route then answers 502.
  std::string chat_content_;
};

TEST_F(RemoteEndpoints, TranscriptionRequestCarriesLanguageHintsAndTheRecording) {
  configure(true, false);
  json a = call("groq_whisper");
  EXPECT_EQ(seen_.transcriptions, 1);
  EXPECT_EQ(seen_.auth, "Bearer test-key-123");
  EXPECT_EQ(seen_.model, "whisper-test");
  EXPECT_EQ(seen_.language, "fr");
  // The dictionaryHints array arrives as one comma-separated string.
  EXPECT_EQ(seen_.prompt, "Carrefour, inDrive");
  EXPECT_EQ(seen_.filename, "voice-expense.webm");
  EXPECT_EQ(seen_.file_type, "audio/wav");
  // The samples alone are 32000 bytes and the header comes on top, so a recording that lost its
  // header or its end fails here.
  EXPECT_GT(seen_.file_size, 32000u);
  // the correction patterns apply to the remote transcript too, then the own parser reads it
  EXPECT_EQ(a["transcript"], "café 3 euros chez Carrefour hier");
  ASSERT_EQ(a["expenses"].size(), 1u);
  EXPECT_EQ(a["expenses"][0]["amount"], 3);
  EXPECT_EQ(a["expenses"][0]["currency"], "EUR");
  EXPECT_EQ(a["expenses"][0]["category"], "cafe");
  EXPECT_EQ(a["expenses"][0]["merchant"], "Carrefour");
  EXPECT_EQ(a["expenses"][0]["date"], add_days(civil_today(), -1).iso());
}

TEST_F(RemoteEndpoints, EveryProviderAVariantNamesGoesToTheConfiguredService) {
  // The service configured is the one transcription service there is: whichever provider the
  // chosen language's variant names, the recording and the language go to it.
  configure(true, false);
  // The count must rise by exactly one per provider, so a request that is skipped or sent twice
  // shows.
  int expected = 0;
  for (const char* provider : {"groq_whisper", "elevenlabs_scribe", "elevenlabs_scribe_v2"}) {
    SCOPED_TRACE(provider);
    json a = call(provider);
    EXPECT_EQ(seen_.transcriptions, ++expected);
    EXPECT_EQ(seen_.language, "fr");
    EXPECT_EQ(a["transcript"], "café 3 euros chez Carrefour hier");
  }
}

TEST_F(RemoteEndpoints, NotConfiguredMeansNoRequest) {
  configure(false, false);
  json a = call("groq_whisper");
  EXPECT_EQ(seen_.transcriptions, 0);
  EXPECT_EQ(seen_.chats, 0);
  // Only the presence of the key is checked, since a plain tone has no words to expect.
  EXPECT_TRUE(a.contains("transcript"));
}

TEST_F(RemoteEndpoints, FailedTranscriptionFallsBackToTheOfflineDecoder) {
  configure(true, false);
  fail_transcription_ = true;
  json a = call("groq_whisper");
  EXPECT_EQ(seen_.transcriptions, 1);
  ASSERT_TRUE(a.contains("transcript"));
  EXPECT_NE(a["transcript"], "café 3 euros chez Carrefour hier");
}

TEST_F(RemoteEndpoints, ChatInterpretationIsUsedWhenItAnswers) {
  configure(true, true);
  // The amount differs from the transcript's, 4.5 against 3, so the checks can tell the chat's
  // item from the own parser's. The answer also needs tidying: a string amount, a lower-case
  // currency and a recurring item without a frequency must come out as 4.5, EUR and monthly.
  chat_content_ =
      R"({"expenses":[{"amount":"4.5","currency":"eur","item":"Café crème","category":"cafe","date":"2025-01-02","is_recurring":true}]})";
  json a = call("groq_whisper");
  EXPECT_EQ(seen_.chats, 1);
  auto sent = json::parse(seen_.chat_body);
  EXPECT_EQ(sent["model"], "chat-test");
  EXPECT_NE(sent["messages"][1]["content"].get<std::string>().find("Carrefour"), std::string::npos);
  ASSERT_EQ(a["expenses"].size(), 1u);
  EXPECT_DOUBLE_EQ(a["expenses"][0]["amount"].get<double>(), 4.5);
  EXPECT_EQ(a["expenses"][0]["currency"], "EUR");
  EXPECT_EQ(a["expenses"][0]["item"], "Café crème");
  EXPECT_EQ(a["expenses"][0]["frequency"], "monthly");
}

TEST_F(RemoteEndpoints, ChatFailureFallsBackToTheOwnParser) {
  configure(true, true);
  chat_content_ = "";  // 502
  json a = call("groq_whisper");
  EXPECT_EQ(seen_.chats, 1);
  ASSERT_EQ(a["expenses"].size(), 1u);
  EXPECT_EQ(a["expenses"][0]["amount"], 3);
  // This time the HTTP request succeeds and only the content is unusable. The second count shows
  // that the earlier 502 did not stop the chat service from being asked again.
  chat_content_ = "this is not JSON";
  a = call("groq_whisper");
  EXPECT_EQ(seen_.chats, 2);
  ASSERT_EQ(a["expenses"].size(), 1u);
  EXPECT_EQ(a["expenses"][0]["merchant"], "Carrefour");
}

TEST_F(RemoteEndpoints, ChatCorrectionModeSendsTheCurrentItems) {
  configure(true, true);
  transcript_ = "non, 4 euros";
  chat_content_ =
      R"({"expenses":[{"amount":4,"currency":"EUR","item":"Coffee","category":"cafe"}]})";
  json a = call("groq_whisper", true);
  // The second message's content is itself JSON text, hence the inner parse after the outer one.
  auto sent =
      json::parse(json::parse(seen_.chat_body)["messages"][1]["content"].get<std::string>());
  EXPECT_EQ(sent["mode"], "correction");
  ASSERT_EQ(sent["current_expenses"].size(), 1u);
  EXPECT_EQ(sent["current_expenses"][0]["item"], "Coffee");
  EXPECT_EQ(sent["original_transcript"], "coffee 3 euros");
  EXPECT_EQ(a["expenses"][0]["amount"], 4);
}

}  // namespace
