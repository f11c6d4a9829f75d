// multipart/form-data reading, the ai-process request checks and limits, correction patterns and
// the answer's JSON shape. Audio in these tests is decoded for real by ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "ai_process.h"
#include "ai_process_parts.h"
#include "audio.h"
#include "multipart.h"

using namespace pennix::functions;
using nlohmann::json;

namespace {

// The value itself starts with four dashes, so a delimiter line in a body built from it starts
// with six: the two that multipart syntax adds, then these four.
const std::string kBoundary = "----pennixFormBoundary7MA4YWxkTrZu0gW";
// Built from kBoundary, so it has to stay below it: namespace-scope objects in one source file are
// initialised in the order they are written.
const std::string kType = "multipart/form-data; boundary=" + kBoundary;

// One part of a form, filled by position as name, value, filename, type. A plain text field leaves
// the last two empty.
struct Field {
  std::string name, value;
  std::string filename;  // file part when not empty
  // Left empty, no Content-Type header is written for the part.
  std::string type;
};

// Writes the fields in the order given, each as delimiter line, headers, blank line and value,
// then the closing delimiter. {"language", "fr"} becomes the delimiter, `Content-Disposition:
// form-data; name="language"`, an empty line and `fr`. Nothing is escaped, so a name or filename
// holding a quote would break its header; PreambleAndQuotedNames writes its body by hand for that
// reason.
std::string form_body(const std::vector<Field>& fields, const std::string& boundary = kBoundary) {
  std::string b;
  for (const auto& f : fields) {
    b += "--" + boundary + "\r\n";
    b += "Content-Disposition: form-data; name=\"" + f.name + "\"";
    if (!f.filename.empty()) b += "; filename=\"" + f.filename + "\"";
    b += "\r\n";
    if (!f.type.empty()) b += "Content-Type: " + f.type + "\r\n";
    // The first line break closes the header block. The last one belongs to the delimiter that
    // follows, not to the value, which is why the parsing tests expect the data back without it.
    b += "\r\n" + f.value + "\r\n";
  }
  b += "--" + boundary + "--\r\n";
  return b;
}

// A 16-bit mono WAV of `seconds` of a quiet 440 Hz tone.
std::string wav(double seconds, int rate = 16000) {
  // The sample count, from which both size fields of the header follow: 31.5 seconds at 16000 Hz
  // gives 504000 samples and 1008000 bytes of sound.
  auto n = static_cast<uint32_t>(seconds * rate);
  std::string out;
  // WAV numbers are little-endian. Shifting the bytes out one at a time, lowest first, gives that
  // order on any host.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  out += "RIFF";
  // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the fmt chunk with
  // its header and 8 for the data chunk's header make 36, plus two bytes per sample.
  u32(36 + n * 2);
  out += "WAVEfmt ";
  u32(16);
  // Two fields that happen to share a value: format 1 is plain PCM, and the next 1 is the number
  // of channels.
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame and bits per sample. With one 16-bit channel they
  // follow from the rate (16000 gives 32000, 2, 16) and have to change together if the format
  // does.
  u32(static_cast<uint32_t>(rate * 2));
  u16(2);
  u16(16);
  out += "data";
  u32(n * 2);
  // The sine goes through int16_t before uint16_t because converting a negative floating-point
  // value straight to an unsigned type is undefined, while int16_t to uint16_t keeps the bit
  // pattern.
  for (uint32_t i = 0; i < n; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(800 * std::sin(i * 2 * M_PI * 440 / rate))));
  return out;
}

// A complete form that the request checks accept. The audio is labelled WebM whatever bytes are
// passed, so the tests can put plain words or a WAV there. Audio must stay the first entry, since
// PartsEntryPoint reaches it by index, and the lower-case "eur" is there to be upper-cased by the
// reader.
std::vector<Field> client_fields(const std::string& audio) {
  return {
      {"audio", audio, "voice-expense.webm", "audio/webm;codecs=opus"},
      {"provider", "groq_whisper", "", ""},
      {"wallets",
       R"([{"name":"Personal","description":null},{"name":"Business","description":"work"}])", "",
       ""},
      {"categories",
       R"([{"id":"restaurant","names":{"fr":"Restaurant FR","en":"Restaurant"},"description":"lunch"},{"id":"other","names":{"en":"Other"},"description":null}])",
       "", ""},
      {"currencies",
       R"([{"code":"eur","symbol":"€","display_name":"Euro","spoken_forms":["euro","euros"],"is_popular":true}])",
       "", ""},
      {"dictionaryHints", R"(["Carrefour","Mercadona"])", "", ""},
      {"correctionMappings", R"([])", "", ""},
      {"language", "fr", "", ""}};
}

// ---------------------------------------------------------------- boundary

struct BoundaryCase {
  const char* content_type;
  const char* boundary;  // nullptr: not multipart
};
class Boundary : public ::testing::TestWithParam<BoundaryCase> {};
TEST_P(Boundary, FromContentType) {
  auto b = multipart_boundary(GetParam().content_type);
  // A null expectation means the type must yield no boundary at all. The ASSERT stops the test
  // before an empty optional would be dereferenced.
  if (GetParam().boundary) {
    ASSERT_TRUE(b.has_value()) << GetParam().content_type;
    EXPECT_EQ(*b, GetParam().boundary);
  } else {
    EXPECT_FALSE(b.has_value()) << GetParam().content_type;
  }
}
// Type and parameter names match in any letter case, other parameters may come first, and a
// semicolon inside quotes does not end the value. An empty boundary counts as none, and multipart
// types other than form-data are turned down.
INSTANTIATE_TEST_SUITE_P(
    Types, Boundary,
    ::testing::Values(BoundaryCase{"multipart/form-data; boundary=abc", "abc"},
                      BoundaryCase{"multipart/form-data;boundary=\"a b;c\"", "a b;c"},
                      BoundaryCase{"Multipart/Form-Data; charset=utf-8; BOUNDARY=xyz", "xyz"},
                      BoundaryCase{"multipart/form-data", nullptr},
                      BoundaryCase{"application/json", nullptr},
                      BoundaryCase{"multipart/mixed; boundary=abc", nullptr},
                      BoundaryCase{"multipart/form-data; boundary=", nullptr}));

// ---------------------------------------------------------------- parsing

TEST(Multipart, FieldsInOrderWithFileNamesAndTypes) {
  // The length 11 is needed because the data starts with a NUL, where a plain C string would end.
  // The data also holds a line break followed by two dashes, the start of a delimiter, so the
  // parser may only split where the whole boundary follows.
  std::string body =
      form_body({{"audio", std::string("\0\1RIFF\r\n--x", 11), "voice-expense.m4a", "audio/mp4"},
                 {"provider", "groq_whisper", "", ""},
                 {"wallets", "[]", "", ""}});
  std::string err;
  auto form = parse_multipart(body, kBoundary, err);
  ASSERT_TRUE(form.has_value()) << err;
  ASSERT_EQ(form->parts.size(), 3u);
  EXPECT_EQ(form->parts[0].name, "audio");
  ASSERT_TRUE(form->parts[0].filename.has_value());
  EXPECT_EQ(*form->parts[0].filename, "voice-expense.m4a");
  EXPECT_EQ(form->parts[0].content_type, "audio/mp4");
  EXPECT_EQ(form->parts[0].data, std::string_view(std::string("\0\1RIFF\r\n--x", 11)));
  EXPECT_EQ(form->parts[1].name, "provider");
  // A field without a filename has no value here, rather than an empty string; that is how a text
  // field is told from a file.
  EXPECT_FALSE(form->parts[1].filename.has_value());
  EXPECT_EQ(form->parts[1].data, "groq_whisper");
  EXPECT_EQ(form->find("wallets")->data, "[]");
  EXPECT_EQ(form->find("missing"), nullptr);
}

// Text before the first delimiter is skipped, backslash escapes in a quoted name are undone, and
// the closing delimiter is accepted without a line break after it.
TEST(Multipart, PreambleAndQuotedNames) {
  std::string body = "preamble text\r\n--" + kBoundary +
                     "\r\nContent-Disposition: form-data; name=\"a \\\"q\\\"\"\r\n\r\nv\r\n--" +
                     kBoundary + "--";
  std::string err;
  auto form = parse_multipart(body, kBoundary, err);
  ASSERT_TRUE(form.has_value()) << err;
  ASSERT_EQ(form->parts.size(), 1u);
  EXPECT_EQ(form->parts[0].name, "a \"q\"");
  EXPECT_EQ(form->parts[0].data, "v");
}

struct BadCase {
  const char* what;
  std::string body;
};
class MalformedMultipart : public ::testing::TestWithParam<BadCase> {};
// A refusal has two halves: no form comes back, and err holds a message.
TEST_P(MalformedMultipart, Refused) {
  std::string err;
  EXPECT_FALSE(parse_multipart(GetParam().body, kBoundary, err).has_value()) << GetParam().what;
  EXPECT_FALSE(err.empty());
}
// Apart from the first, each body departs from a valid one in a single way, so a case fails on its
// own rule. In the last one the extra "xx" keeps the line from counting as a delimiter.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedMultipart,
    ::testing::Values(
        BadCase{"no boundary at all", "hello"},
        BadCase{"no closing boundary",
                "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue"},
        BadCase{"no field name", "--" + kBoundary +
                                     "\r\nContent-Disposition: form-data\r\n\r\nv\r\n--" +
                                     kBoundary + "--"},
        BadCase{"no headers", "--" + kBoundary + "\r\n\r\nv\r\n--" + kBoundary + "--"},
        BadCase{"not form-data",
                "--" + kBoundary +
                    "\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nv\r\n--" + kBoundary +
                    "--"},
        BadCase{"garbage after boundary",
                "--" + kBoundary +
                    "xx\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--" + kBoundary +
                    "--"}));

// ---------------------------------------------------------------- request checks

TEST(Request, ReadsEveryClientField) {
  std::string body = form_body(client_fields("audio-bytes"));
  auto r = read_ai_request(kType, body);
  // The streamed text is evaluated only when the assertion fails. On success the variant holds no
  // FunctionResult, and this std::get would throw.
  ASSERT_TRUE(std::holds_alternative<AiRequest>(r)) << std::get<FunctionResult>(r).body;
  const auto& req = std::get<AiRequest>(r);
  // Reading the request does not decode the recording: these bytes are no audio, yet the request
  // is accepted. Undecodable sound is refused later, inside handle_ai_process.
  EXPECT_EQ(req.audio, "audio-bytes");
  EXPECT_EQ(req.audio_filename, "voice-expense.webm");
  EXPECT_EQ(req.audio_type, "audio/webm;codecs=opus");
  EXPECT_EQ(req.provider, "groq_whisper");
  EXPECT_EQ(req.language, "fr");
  ASSERT_EQ(req.context.wallets.size(), 2u);
  EXPECT_EQ(req.context.wallets[1].name, "Business");
  EXPECT_EQ(req.context.wallets[1].description, "work");
  ASSERT_EQ(req.context.categories.size(), 2u);
  EXPECT_EQ(req.context.categories[0].id, "restaurant");
  EXPECT_EQ(req.context.categories[0].names.size(), 2u);
  ASSERT_EQ(req.context.currencies.size(), 1u);
  EXPECT_EQ(req.context.currencies[0].code, "EUR");
  EXPECT_EQ(req.context.currencies[0].spoken_forms.size(), 2u);
  EXPECT_EQ(req.context.dictionary, (std::vector<std::string>{"Carrefour", "Mercadona"}));
  EXPECT_FALSE(req.current.has_value());
  EXPECT_FALSE(req.original_transcript.has_value());
  // The vocabulary draws on more than one field: "Mercadona" comes from the dictionary hints and
  // "euros" from the spoken forms of a currency.
  auto vocab = request_vocabulary(req);
  EXPECT_NE(std::find(vocab.begin(), vocab.end(), "Mercadona"), vocab.end());
  EXPECT_NE(std::find(vocab.begin(), vocab.end(), "euros"), vocab.end());
}

// The current items come back normalised only in part: the currency code is upper-cased, but the
// trailing space of "Coffee " is kept.
TEST(Request, CorrectionModeCarriesTheCurrentItems) {
  auto fields = client_fields("audio-bytes");
  fields.push_back({"originalTranscript", "coffee 3 euros [Correction: no]", "", ""});
  fields.push_back(
      {"currentExpenses",
       R"([{"amount":3,"currency":"eur","item":"Coffee ","category":"restaurant","wallet":"Personal","merchant":null,"note":null,"date":"2025-03-12","is_recurring":true,"frequency":null,"is_debt":false,"due_date":null}])",
       "", ""});
  auto r = read_ai_request(kType, form_body(fields));
  ASSERT_TRUE(std::holds_alternative<AiRequest>(r)) << std::get<FunctionResult>(r).body;
  const auto& req = std::get<AiRequest>(r);
  ASSERT_TRUE(req.current.has_value());
  ASSERT_EQ(req.current->size(), 1u);
  const auto& it = (*req.current)[0];
  EXPECT_DOUBLE_EQ(it.amount, 3);
  EXPECT_EQ(it.currency, "EUR");
  EXPECT_EQ(it.item, "Coffee ");
  EXPECT_EQ(it.wallet, "Personal");
  EXPECT_TRUE(it.is_recurring);
  // The item was sent as recurring with a null frequency, and monthly is the default filled in for
  // that.
  EXPECT_EQ(it.frequency, "monthly");
  EXPECT_EQ(*req.original_transcript, "coffee 3 euros [Correction: no]");
}

// One refused request. The body is built with kBoundary in every case, so content_type can
// disagree with it, and error_contains is only a fragment the message must hold.
struct RefusalCase {
  const char* what;
  std::string content_type;
  std::vector<Field> fields;
  int status;
  const char* error_contains;
};

// Works on a copy, so the caller's list stays as it was. An existing field keeps its filename and
// type and changes only its value; a missing one is appended as plain text. To turn audio into a
// text field it must therefore be taken out with without() first, or it would stay a file.
std::vector<Field> with(std::vector<Field> f, const std::string& name, const std::string& value) {
  bool found = false;
  for (auto& x : f) {
    if (x.name == name) {
      x.value = value;
      found = true;
    }
  }
  if (!found) f.push_back({name, value, "", ""});
  return f;
}
std::vector<Field> without(std::vector<Field> f, const std::string& name) {
  f.erase(std::remove_if(f.begin(), f.end(), [&](const Field& x) { return x.name == name; }),
          f.end());
  return f;
}

TEST(Request, TodayIsTheDevicesDayWhenAClockCanShowIt) {
  // 2025-03-12 23:30 UTC: somewhere it is already the 13th, nowhere the 14th.
  const std::time_t now = 1741822200;
  auto fields = client_fields("audio-bytes");
  fields.push_back({"timeZone", "Pacific/Kiritimati", "", ""});
  struct Case {
    std::string local_date;
    CivilDate today;
  };
  // This call is not given `now`, so the fallback expected below is the day civil_today() reports,
  // not the March 2025 day of the fixed instant.
  const CivilDate backend = civil_today();
  // The accepted dates run from one day before the UTC date to one day after it, here the 11th to
  // the 13th. The time zone sent along does not narrow that: in Kiritimati, at UTC+14, it is
  // already the 13th, and the 12th and 11th are still taken.
  const std::vector<Case> cases = {
      {"2025-03-13", {2025, 3, 13}},
      {"2025-03-12", {2025, 3, 12}},
      {"2025-03-11", {2025, 3, 11}},
      // No clock on Earth shows these now: a wrong device clock, the backend's day stands.
      {"2025-03-14", backend},
      {"2024-03-12", backend},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local_date);
    auto r = read_ai_request(kType, form_body(with(fields, "localDate", c.local_date)));
    ASSERT_TRUE(std::holds_alternative<AiRequest>(r)) << std::get<FunctionResult>(r).body;
    const auto& req = std::get<AiRequest>(r);
    EXPECT_EQ(req.time_zone, "Pacific/Kiritimati");
    EXPECT_EQ(request_today(req, now), c.today);
  }
  // Without the field, as older programs send it: the backend's day.
  auto r = read_ai_request(kType, form_body(client_fields("audio-bytes")));
  ASSERT_TRUE(std::holds_alternative<AiRequest>(r));
  EXPECT_EQ(request_today(std::get<AiRequest>(r), now), backend);
}

TEST(Request, ATypedSentenceIsReadAsItsOwnTranscript) {
  // A typed sentence needs no recogniser and no service, in any language; the limit counts
  // characters, not bytes (10 000 characters of Arabic are about 19 000 bytes).
  const std::string dirhams =
      R"([{"code":"MAD","symbol":"DH","display_name":"Moroccan Dirham","spoken_forms":["\u062f\u0631\u0647\u0645","dirham"],"is_popular":true}])";
  const std::string arabic = "\xd9\x82\xd9\x87\xd9\x88\xd8\xa9 15 \xd8\xaf\xd8\xb1\xd9\x87\xd9\x85";
  // Grown to tell the two ways of counting apart. The sentence is 20 bytes but 12 characters, and
  // each repeat adds 21 bytes and 13 characters, so the loop stops at 15014 bytes and 9294
  // characters: over 10000 by bytes, under it by characters.
  std::string long_arabic = arabic;
  while (long_arabic.size() < 15000) long_arabic += " " + arabic;
  struct Case {
    std::string text, language, currencies;
    double amount;
    std::string currency;
  };
  // The recording has to go, because a form holding both audio and text is refused.
  const auto typed = without(client_fields("x"), "audio");
  for (const auto& c : std::vector<Case>{
           {"caf\xc3\xa9 3 euros chez Carrefour hier", "fr", "", 3, "EUR"},
           {arabic, "ar", dirhams, 15, "MAD"},
           {long_arabic, "ar", dirhams, 15, "MAD"}}) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto fields = with(with(typed, "text", c.text), "language", c.language);
    // An empty string keeps the euro list from client_fields; the Arabic cases replace it so that
    // the dirham is known.
    if (!c.currencies.empty()) fields = with(fields, "currencies", c.currencies);
    auto res = handle_ai_process(kType, form_body(fields), "user-1");
    ASSERT_EQ(res.status, 200) << res.body.substr(0, 300);
    auto j = json::parse(res.body);
    // The typed text must come back unchanged as the transcript, even at its longest.
    EXPECT_EQ(j["transcript"], c.text);
    ASSERT_FALSE(j["expenses"].empty()) << res.body.substr(0, 300);
    EXPECT_EQ(j["expenses"][0]["amount"], c.amount);
    EXPECT_EQ(j["expenses"][0]["currency"], c.currency);
  }
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(Refusals, StatusAndJsonError) {
  const auto& c = GetParam();
  auto res = handle_ai_process(c.content_type, form_body(c.fields), "user-1");
  EXPECT_EQ(res.status, c.status) << c.what;
  // With exceptions switched off, a body that is not JSON gives a discarded value, which fails the
  // is_object check and prints the body instead of throwing out of the test.
  auto j = json::parse(res.body, nullptr, false);
  ASSERT_TRUE(j.is_object()) << res.body;
  ASSERT_TRUE(j.contains("error") && j["error"].is_string()) << res.body;
  EXPECT_NE(j["error"].get<std::string>().find(c.error_contains), std::string::npos) << j["error"];
}
// The audio "x" in most of these forms could not be decoded either, yet the expected message names
// the broken field, so the fields must be checked before the decoder runs. "2025-02-30" has the
// right shape but is no real day, white space alone counts as empty, and 10001 letters is one past
// the limit. Only the recording that decodes but runs too long answers 413; the others answer 400.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refusals,
    ::testing::Values(
        RefusalCase{"not multipart", "application/json", client_fields("x"), 400, "multipart"},
        RefusalCase{"wallets not JSON", kType, with(client_fields("x"), "wallets", "[{"), 400,
                    "wallets"},
        RefusalCase{"categories not an array", kType, with(client_fields("x"), "categories", "{}"),
                    400, "categories"},
        RefusalCase{"currencies not JSON", kType, with(client_fields("x"), "currencies", "nope"),
                    400, "currencies"},
        RefusalCase{"dictionaryHints not JSON", kType,
                    with(client_fields("x"), "dictionaryHints", "[\"a\""), 400, "dictionaryHints"},
        RefusalCase{"correctionMappings not JSON", kType,
                    with(client_fields("x"), "correctionMappings", "{"), 400, "correctionMappings"},
        RefusalCase{"currentExpenses not JSON", kType,
                    with(client_fields("x"), "currentExpenses", "[1,"), 400, "currentExpenses"},
        RefusalCase{"currentExpenses of numbers", kType,
                    with(client_fields("x"), "currentExpenses", "[1]"), 400, "currentExpenses"},
        RefusalCase{"localDate not a date", kType,
                    with(client_fields("x"), "localDate", "12/03/2025"), 400, "localDate"},
        RefusalCase{"localDate past the calendar", kType,
                    with(client_fields("x"), "localDate", "2025-02-30"), 400, "localDate"},
        RefusalCase{"timeZone not a name", kType,
                    with(client_fields("x"), "timeZone", "../../etc/passwd;"), 400, "timeZone"},
        RefusalCase{"a recording and a typed sentence", kType,
                    with(client_fields("x"), "text", "café 3 euros"), 400, "not both"},
        RefusalCase{"an empty typed sentence", kType,
                    with(without(client_fields("x"), "audio"), "text", " \n\t"), 400, "empty"},
        RefusalCase{"a typed sentence past the transcript limit", kType,
                    with(without(client_fields("x"), "audio"), "text", std::string(10001, 'a')),
                    400, "10000 characters"},
        RefusalCase{"a typed sentence that is not UTF-8", kType,
                    with(without(client_fields("x"), "audio"), "text", "caf\xe9 3 euros"), 400,
                    "UTF-8"},
        RefusalCase{"an overlong UTF-8 form", kType,
                    with(without(client_fields("x"), "audio"), "text", "\xc0\xaf 3 euros"), 400,
                    "UTF-8"},
        RefusalCase{"no audio", kType, without(client_fields("x"), "audio"), 400, "audio"},
        RefusalCase{"audio not a file", kType,
                    with(without(client_fields("x"), "audio"), "audio", "abc"), 400, "audio"},
        RefusalCase{"audio that is no recording", kType, client_fields("this is not audio at all"),
                    400, "decoded"},
        RefusalCase{"recording over 30 seconds", kType, client_fields(wav(31.5)), 413,
                    "30 seconds"}));

TEST(Limits, BodyOver25MegabytesIsRefusedBeforeParsing) {
  // The filler is no multipart body at all. Parsing it first would give 400, so the 413 shows that
  // the size is checked before anything is read.
  std::string big(kMaxBodyBytes + 1, 'a');
  auto res = handle_ai_process(kType, big, "user-1");
  EXPECT_EQ(res.status, 413);
  EXPECT_NE(json::parse(res.body)["error"].get<std::string>().find("25 MB"), std::string::npos);
  // exactly at the limit it is read (and refused for what it holds, not for its size)
  std::string at_limit(kMaxBodyBytes, 'a');
  EXPECT_EQ(handle_ai_process(kType, at_limit, "user-1").status, 400);
}

TEST(Limits, ThirtySecondsIsAccepted) {
  auto audio = decode_to_pcm16k(wav(30.0), kMaxAudioSeconds, "/usr/bin/ffmpeg");
  ASSERT_TRUE(audio.ok) << audio.error;
  EXPECT_FALSE(audio.too_long);
  EXPECT_NEAR(audio.seconds(), 30.0, 0.05);
  auto longer = decode_to_pcm16k(wav(31.0), kMaxAudioSeconds, "/usr/bin/ffmpeg");
  // A recording over the limit still decodes with ok set, and too_long is reported separately, so
  // a caller has to look at both.
  ASSERT_TRUE(longer.ok);
  EXPECT_TRUE(longer.too_long);
}

TEST(Decode, ResamplesToSixteenKilohertzMono) {
  // 88200 samples go in and about 32000 should come out. The tolerance of 0.02 seconds allows 320
  // samples of resampler padding or trimming.
  auto audio = decode_to_pcm16k(wav(2.0, 44100), kMaxAudioSeconds, "/usr/bin/ffmpeg");
  ASSERT_TRUE(audio.ok) << audio.error;
  EXPECT_NEAR(audio.seconds(), 2.0, 0.02);
  int16_t peak = 0;
  for (auto s : audio.samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  // The tone was written with a peak of 800, so a result between 600 and 1000 shows that
  // resampling kept the level and did not return silence or rescaled samples.
  EXPECT_GT(peak, 600);
  EXPECT_LT(peak, 1000);
}

// A decoder that cannot be started is reported through ok, not by an exception.
TEST(Decode, MissingDecoderIsAnError) {
  auto audio = decode_to_pcm16k(wav(1.0), kMaxAudioSeconds, "/nonexistent/ffmpeg");
  EXPECT_FALSE(audio.ok);
}

TEST(PartsEntryPoint, SameAnswersAsTheRawBody) {
  // the HTTP layer may hand over the parts it already split
  auto fields = with(client_fields("this is not audio at all"), "wallets", "[{");
  std::vector<FormField> parts;
  // FormField takes filename and type before the data, while Field has the value second, so the
  // members are listed one by one. The parts refer to the strings in `fields`, which has to
  // outlive them.
  for (const auto& f : fields) parts.push_back({f.name, f.filename, f.type, f.value});
  // The second argument is the size of the whole body as the caller reports it. The size limit is
  // applied to that number, since the split parts no longer show it.
  auto res = handle_ai_process_form(parts, 1000, "user-1");
  EXPECT_EQ(res.status, 400);
  EXPECT_NE(json::parse(res.body)["error"].get<std::string>().find("wallets"), std::string::npos);
  parts.clear();
  const auto plain = client_fields("this is not audio at all");  // the parts point into it
  for (const auto& f : plain) parts.push_back({f.name, f.filename, f.type, f.value});
  res = handle_ai_process_form(parts, 1000, "user-1");
  EXPECT_EQ(res.status, 400);
  EXPECT_NE(json::parse(res.body)["error"].get<std::string>().find("decoded"), std::string::npos);
  std::string long_audio = wav(31.5);
  // Index 0 is the audio because client_fields puts it first. The recording sits in a named
  // variable because the part only points at it.
  parts[0].data = long_audio;
  // About one megabyte, far below the size limit, so this 413 comes from the length of the
  // recording.
  EXPECT_EQ(handle_ai_process_form(parts, long_audio.size() + 2000, "user-1").status, 413);
  EXPECT_EQ(handle_ai_process_form(parts, kMaxBodyBytes + 1, "user-1").status, 413);
  parts.erase(parts.begin());
  res = handle_ai_process_form(parts, 1000, "user-1");
  EXPECT_EQ(res.status, 400);
  EXPECT_NE(json::parse(res.body)["error"].get<std::string>().find("audio"), std::string::npos);
}

// ---------------------------------------------------------------- correction patterns

struct MappingCase {
  const char* mappings;
  const char* in;
  const char* out;
};
class Mappings : public ::testing::TestWithParam<MappingCase> {};
TEST_P(Mappings, Applied) {
  EXPECT_EQ(apply_correction_mappings(GetParam().in, json::parse(GetParam().mappings)),
            GetParam().out);
}
// Four shapes are understood: from/to objects, wrong/correct objects, two-element arrays and a
// plain object of replacements. Matching ignores letter case ("Mercy Donna") but needs whole
// words, so "bim" leaves "bimonthly" alone. Entries of an unknown shape are skipped without an
// error.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Mappings,
    ::testing::Values(
        MappingCase{R"([])", "car four", "car four"},
        MappingCase{R"([{"from":"car four","to":"Carrefour"}])", "groceries at car four 40 euros",
                    "groceries at Carrefour 40 euros"},
        MappingCase{R"([{"wrong":"mercy donna","correct":"Mercadona"}])", "Mercy Donna 20 euros",
                    "Mercadona 20 euros"},
        MappingCase{R"([["bim","BIM"]])", "courses chez bim", "courses chez BIM"},
        MappingCase{R"({"in drive":"inDrive"})", "in drive 27 dirhams", "inDrive 27 dirhams"},
        MappingCase{R"([{"from":"bim","to":"BIM"}])", "bimonthly", "bimonthly"},
        MappingCase{R"([{"unknown":"x"}, 3, "y"])", "coffee", "coffee"}));

// ---------------------------------------------------------------- answer shape

TEST(Answer, ItemMembers) {
  DetectedItem it;
  it.amount = 12.499999;
  it.currency = "EUR";
  it.item = "Coffee";
  it.date = "2025-03-12";
  auto j = item_json(it);
  // The amount is rounded on the way out: 12.499999 is sent as 12.5.
  EXPECT_DOUBLE_EQ(j["amount"].get<double>(), 12.5);
  EXPECT_EQ(j["currency"], "EUR");
  EXPECT_EQ(j["item"], "Coffee");
  EXPECT_FALSE(j.contains("category"));  // none fits: the client applies its default
  EXPECT_FALSE(j.contains("wallet"));
  // Flags are written even when false, whereas text members that are empty are left out
  // altogether, so a client must test for their presence.
  EXPECT_EQ(j["is_recurring"], false);
  EXPECT_FALSE(j.contains("frequency"));
  EXPECT_EQ(j["is_debt"], false);
  EXPECT_FALSE(j.contains("due_date"));
  it.is_recurring = true;
  it.frequency = "weekly";
  it.category = "cafe";
  it.wallet = "Personal";
  j = item_json(it);
  EXPECT_EQ(j["frequency"], "weekly");
  EXPECT_EQ(j["category"], "cafe");
  EXPECT_EQ(j["wallet"], "Personal");
  // Parsing the result back proves that quotes inside the message are escaped.
  EXPECT_EQ(json::parse(error_json("bad \"x\""))["error"], "bad \"x\"");
}

TEST(Answer, TranscriptFromTextIsInterpretedWithTheRequestContext) {
  auto r = read_ai_request(kType, form_body(client_fields("x")));
  ASSERT_TRUE(std::holds_alternative<AiRequest>(r));
  // The transcript and the day are passed in directly, so neither the decoder nor the clock has a
  // part in the result. The French word for today resolves to the given date, and the wallet named
  // in the sentence is matched against the request's list.
  auto items = interpret_for_request(std::get<AiRequest>(r),
                                     "Aujourd'hui déjeuner 25 euros avec mon Business",
                                     CivilDate{2025, 3, 12});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].currency, "EUR");
  EXPECT_EQ(items[0].category, "restaurant");
  EXPECT_EQ(items[0].wallet, "Business");
  EXPECT_EQ(items[0].date, "2025-03-12");
}

}  // namespace
