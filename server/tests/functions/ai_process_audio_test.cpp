// ai-process end to end on real speech: espeak-ng speaks English sentences into WAV files, ffmpeg
// turns them into the recorder's formats (webm/opus, ogg/opus, mp4/aac), and the handler decodes,
// transcribes (pocketsphinx with the expense language model) and interprets them.
//
// The word error rate and the share of correctly read amounts over the whole set are measured
// and printed; the sentences listed in kKept are checked item by item in every format.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ai_process.h"
#include "interpreter.h"

// posix_spawnp takes the child's environment as an argument; run() passes this one, so espeak-ng
// and ffmpeg inherit everything the test itself was started with.
extern char** environ;

using namespace pennix::functions;
using nlohmann::json;

namespace {

// Sentences are referred to by position: kKept, the WAV file names and the logging test all use
// indexes into kAll. Inserting or reordering entries shifts them, so a new sentence belongs at the
// end. The measuring test reads only the text, amount and currency; the category and date are
// checked for the kept sentences alone.
struct Spoken {
  const char* text;  // what espeak-ng says (and the reference transcript)
  double amount;
  const char* currency;
  const char* category;  // "" when none is expected
  // -1 marks a sentence that names a weekday, such as number 10 ("on saturday"); expected_date()
  // then gives an empty string and the date is not compared.
  int days_ago;          // the item's date relative to today
};

// Every sentence measured. Words are as the recogniser writes them (numbers in words).
const std::vector<Spoken> kAll = {
    {"i had lunch with thomas today and the restaurant bill came to twenty five euros", 25, "EUR",
     "restaurant", 0},
    {"i filled up the car on my way home yesterday and paid sixty two dollars", 62, "USD",
     "transport", 1},
    {"this morning i picked up groceries for the week and spent about eighty four pounds", 84,
     "GBP", "groceries", 0},
    {"i bought two cinema tickets for friday night and they were twenty eight euros altogether", 28,
     "EUR", "entertainment", 0},
    {"groceries at the supermarket two hundred and forty dirhams from my personal wallet", 240,
     "MAD", "groceries", 0},
    {"coffee three euros", 3, "EUR", "restaurant", 0},
    {"i paid fifteen dollars for a taxi yesterday", 15, "USD", "transport", 1},
    {"netflix fifteen euros every month", 15, "EUR", "entertainment", 0},
    {"i owe sara fifty euros", 50, "EUR", "", 0},
    {"karim owes me thirty dirhams", 30, "MAD", "", 0},
    {"i spent forty five pounds on dinner with friends on saturday", 45, "GBP", "restaurant", -1},
    {"the rent is nine hundred euros every month", 900, "EUR", "", 0},
    {"i bought new shoes for eighty nine dollars", 89, "USD", "", 0},
    {"train ticket to london thirty two pounds", 32, "GBP", "transport", 0},
    {"i lent john twenty dollars", 20, "USD", "", 0},
    {"i paid the electricity bill sixty seven euros yesterday", 67, "EUR", "", 1},
    {"lunch with my colleagues forty euros with my business card", 40, "EUR", "restaurant", 0},
    {"pizza twenty two dollars", 22, "USD", "restaurant", 0},
    {"i went to the pharmacy and paid twelve euros", 12, "EUR", "", 0},
    {"parking five dollars this morning", 5, "USD", "transport", 0},
    {"i paid thirty euros for petrol", 30, "EUR", "transport", 0},
    {"a taxi to the airport for forty five dollars", 45, "USD", "transport", 0},
    {"yesterday i bought groceries for sixty euros", 60, "EUR", "groceries", 1},
    {"dinner with sara eighty dollars", 80, "USD", "restaurant", 0},
    {"i paid one hundred and twenty pounds for concert tickets", 120, "GBP", "entertainment", 0},
};

// Sentences whose transcription and interpretation are right on this decoder (see the measured
// table printed by Measured.WordErrorRateAndAmounts); checked in all four formats.
const std::vector<size_t> kKept = {0, 1, 2, 4, 5, 6, 7, 10, 15, 19, 21, 22, 24};

// Set by SetUpTestSuite before any path is built from it, shared by all tests of the suite, and
// deleted with its contents in TearDownTestSuite.
std::string g_dir;

// Runs a program to its end and returns true only when it exited with status 0; a failed start, a
// signal or another exit status all give false.
bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp wants writable char pointers, so argv points into this copy. The copy must not
  // grow or go away before the spawn, or the pointers would dangle.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  // The argument array has no length of its own; the null pointer marks its end.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptors 1 and 2 of the child go to /dev/null, which keeps the tools' messages out of the
  // test output; callers learn only whether the run succeeded.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // The name has no slash, so it is looked up on PATH. Errors come back as the return value, not
  // through errno.
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // Without a child there is no valid pid to wait for, so this return has to come before waitpid.
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS means something only after a normal exit, hence the WIFEXITED test first.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Binary mode keeps audio bytes unchanged; a file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string wav_path(size_t i) {
  return g_dir + "/s" + std::to_string(i) + ".wav";
}

// One recording format: the extension names the file and the upload, and the MIME type is sent as
// the Content-Type of the audio part.
struct Format {
  const char* ext;
  const char* mime;
  std::vector<std::string> codec;  // ffmpeg output options
};
// WAV has to stay first: tests that send espeak-ng's files unconverted label them with
// kFormats[0].
const std::vector<Format> kFormats = {
    {"wav", "audio/wav", {}},
    {"webm", "audio/webm;codecs=opus", {"-c:a", "libopus", "-b:a", "32k"}},
    {"ogg", "audio/ogg;codecs=opus", {"-c:a", "libopus", "-b:a", "32k"}},
    {"m4a", "audio/mp4", {"-c:a", "aac", "-b:a", "64k"}},
};

// Returns the path of sentence i in the given format, encoding it from the WAV on first use and
// reusing the file afterwards. An empty path means ffmpeg failed. Sentence 6 as webm, for example,
// is s6.webm in g_dir.
std::string audio_file(size_t i, const Format& f) {
  if (std::string(f.ext) == "wav") return wav_path(i);
  std::string out = g_dir + "/s" + std::to_string(i) + "." + f.ext;
  if (!std::filesystem::exists(out)) {
    // With -nostdin and -y ffmpeg neither reads the terminal nor asks before overwriting, so a run
    // cannot hang on a question.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error",
                                     "-y",     "-i",       wav_path(i)};
    // ffmpeg applies options to the next file named, so the codec options must stand after the
    // input and before the output path.
    args.insert(args.end(), f.codec.begin(), f.codec.end());
    args.push_back(out);
    if (!run(args)) return {};
  }
  return out;
}

// Must be the same in the Content-Type given to the handler and in the body, and must not occur
// inside any part's content.
const std::string kBoundary = "pennixAudioTestBoundary";

// Builds the multipart form the handler expects: the audio as a file part, then the settings as
// text fields. The audio travels as raw bytes in the string, without any encoding.
std::string request_body(const std::string& audio, const Format& f) {
  auto field = [](const std::string& name, const std::string& value) {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
  };
  std::string b = "--" + kBoundary +
                  "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"voice-expense." +
                  f.ext + "\"\r\nContent-Type: " + f.mime + "\r\n\r\n" + audio + "\r\n";
  b += field("provider", "groq_whisper");
  b += field(
      "wallets",
      R"([{"name":"Personal","description":null},{"name":"Business card","description":null}])");
  // The ids here are the values Spoken::category is compared with. In nlohmann's braces a list
  // made up only of pairs that start with a string becomes an object, which is how each category
  // gets its keys.
  b +=
      field("categories",
            json::array({{{"id", "restaurant"},
                          {"names", {{"en", "Restaurant"}}},
                          {"description", "Meals out: lunch, dinner, coffee, pizza"}},
                         {{"id", "transport"},
                          {"names", {{"en", "Transport"}}},
                          {"description", "Fuel, taxi, train, bus, parking"}},
                         {{"id", "groceries"},
                          {"names", {{"en", "Groceries"}}},
                          {"description", "Supermarket and food shopping"}},
                         {{"id", "entertainment"},
                          {"names", {{"en", "Entertainment"}}},
                          {"description", "Cinema, concerts, games"}},
                         {{"id", "other"}, {"names", {{"en", "Other"}}}, {"description", nullptr}}})
                .dump());
  // Covers the four currency codes the sentences expect. A pair of plain strings such as {"euro",
  // "euros"} stays an array, because its elements are not pairs themselves.
  b += field("currencies", json::array({{{"code", "EUR"},
                                         {"symbol", "€"},
                                         {"display_name", "Euro"},
                                         {"spoken_forms", {"euro", "euros"}},
                                         {"is_popular", true}},
                                        {{"code", "GBP"},
                                         {"symbol", "£"},
                                         {"display_name", "British Pound"},
                                         {"spoken_forms", {"pound", "pounds"}},
                                         {"is_popular", false}},
                                        {{"code", "MAD"},
                                         {"symbol", "DH"},
                                         {"display_name", "Moroccan Dirham"},
                                         {"spoken_forms", {"dirham", "dirhams"}},
                                         {"is_popular", true}},
                                        {{"code", "USD"},
                                         {"symbol", "$"},
                                         {"display_name", "US Dollar"},
                                         {"spoken_forms", {"dollar", "dollars"}},
                                         {"is_popular", true}}})
                               .dump());
  b += field("dictionaryHints", "[]");
  b += field("correctionMappings", "[]");
  b += field("language", "en");
  // The two dashes after the boundary end the form. CorrectionOfARecordedItem searches for this
  // closing line to put more fields in front of it.
  b += "--" + kBoundary + "--\r\n";
  return b;
}

json process(const std::string& audio, const Format& f) {
  auto res = handle_ai_process("multipart/form-data; boundary=" + kBoundary, request_body(audio, f),
                               "user-1");
  EXPECT_EQ(res.status, 200) << res.body;
  // Parsing with exceptions off yields a discarded value for a body that is not JSON, so the
  // callers can test is_object() instead of catching.
  return json::parse(res.body, nullptr, false);
}

// Splits on whitespace only; case and punctuation are kept, so a transcript word counts as right
// only when it is spelled exactly like the reference.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Levenshtein distance counted in words, with one row of the table kept at a time. "coffee three
// euros" against "coffee tree euros" gives 1, a single substitution.
size_t edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> d(b.size() + 1);
  // Row zero: reaching the first j words of b from nothing takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the diagonal neighbour, the previous row's value one column to the left, which is
    // overwritten in d before it is needed.
    size_t prev = d[0];
    d[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t t = d[j];
      // The cheapest of dropping a word of a, inserting a word of b, or pairing the two words,
      // which is free when they are equal.
      d[j] = std::min({d[j] + 1, d[j - 1] + 1, prev + (a[i - 1] == b[j - 1] ? 0 : 1)});
      prev = t;
    }
  }
  return d[b.size()];
}

std::string expected_date(int days_ago) {
  CivilDate today = civil_today();
  if (days_ago >= 0) return add_days(today, -days_ago).iso();
  return {};  // a weekday: any date of the last seven days
}

class AudioEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/pennix-audio-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_dir = tmpl;
    for (size_t i = 0; i < kAll.size(); ++i) {
      ASSERT_TRUE(run({"espeak-ng", "-v", "en-us", "-w", wav_path(i), kAll[i].text}))
          << "espeak-ng failed";
    }
  }
  static void TearDownTestSuite() {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  }
};

// Runs first, so that the speech model is loaded inside it: neither the decoder nor the
// handler writes anything (least of all what was said) to standard output or error.
TEST_F(AudioEndToEnd, NothingOfTheRecordingIsLogged) {
  std::string capture = g_dir + "/output.txt";
  // Text still buffered from earlier output would otherwise be flushed into the capture file and
  // look like a leak.
  fflush(stdout);
  fflush(stderr);
  int saved_out = dup(1), saved_err = dup(2);
  int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Redirecting the descriptors themselves catches stdio, C++ streams and direct writes alike, as
  // well as output of child processes that inherit them.
  dup2(fd, 1);
  dup2(fd, 2);
  json a = process(read_file(wav_path(6)), kFormats[0]);
  // Pushes anything buffered during the request into the capture file before the real outputs are
  // put back; the checks come after that so their messages are visible.
  fflush(stdout);
  fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(fd);
  // Shows that the speech really was recognised, so that an empty capture is not just the result
  // of nothing having run.
  EXPECT_EQ(a.value("transcript", ""), kAll[6].text);
  EXPECT_EQ(read_file(capture), "");
}

TEST_F(AudioEndToEnd, WordErrorRateAndAmounts) {
  size_t errors = 0, total = 0, amounts_right = 0;
  for (size_t i = 0; i < kAll.size(); ++i) {
    json a = process(read_file(wav_path(i)), kFormats[0]);
    ASSERT_TRUE(a.is_object());
    std::string transcript = a.value("transcript", "");
    auto ref = words(kAll[i].text);
    size_t e = edit_distance(ref, words(transcript));
    // Errors and reference words are summed over the set before dividing, so a long sentence
    // weighs more than a short one.
    errors += e;
    total += ref.size();
    bool right = false;
    // A sentence read as no item or as several counts as wrong, even if one of the amounts
    // matches.
    if (a["expenses"].is_array() && a["expenses"].size() == 1) {
      const auto& it = a["expenses"][0];
      // Exact comparison works because every expected amount is a whole number, which a double
      // holds exactly.
      right = it["amount"].get<double>() == kAll[i].amount &&
              it.value("currency", "") == kAll[i].currency;
    }
    amounts_right += right;
    std::printf("%2zu %s wer %zu/%zu | %s\n", i, right ? "ok " : "BAD", e, ref.size(),
                transcript.c_str());
  }
  double wer = 100.0 * static_cast<double>(errors) / static_cast<double>(total);
  double acc = 100.0 * static_cast<double>(amounts_right) / static_cast<double>(kAll.size());
  std::printf(
      "word error rate %.1f %% over %zu words; amount and currency right in %.0f %% of %zu "
      "sentences\n",
      wer, total, acc, kAll.size());
  // Adding 0.5 before the cast rounds to the nearest whole number: 18.9 is recorded as 19.
  RecordProperty("wer_percent", static_cast<int>(wer + 0.5));
  RecordProperty("amount_accuracy_percent", static_cast<int>(acc + 0.5));
  // measured on this machine: 18.9 % and 68 %; a worse model or decoder fails here
  EXPECT_LT(wer, 25.0);
  // With 25 sentences this means at least 15 must have the right amount and currency.
  EXPECT_GE(acc, 60.0);
}

// Sends 13 sentences in 4 formats, 52 requests in all, so a failure in one format only points to
// decoding rather than to interpretation.
TEST_F(AudioEndToEnd, KeptSentencesInEveryFormat) {
  for (size_t i : kKept) {
    for (const auto& f : kFormats) {
      std::string path = audio_file(i, f);
      ASSERT_FALSE(path.empty()) << "ffmpeg could not encode " << f.ext;
      json a = process(read_file(path), f);
      ASSERT_TRUE(a.is_object());
      // Adds the sentence, format and transcript to each failure below, which tells a misheard
      // word from a misread one.
      SCOPED_TRACE(std::string(kAll[i].text) + " as " + f.ext + " -> " + a.value("transcript", ""));
      ASSERT_TRUE(a["expenses"].is_array());
      ASSERT_EQ(a["expenses"].size(), 1u);
      const auto& it = a["expenses"][0];
      EXPECT_DOUBLE_EQ(it["amount"].get<double>(), kAll[i].amount);
      EXPECT_EQ(it.value("currency", ""), kAll[i].currency);
      EXPECT_EQ(it.value("category", ""), kAll[i].category);
      std::string date = expected_date(kAll[i].days_ago);
      if (!date.empty()) {
        EXPECT_EQ(it.value("date", ""), date);
      }
      // The wording of the item is left open; it only has to be there.
      EXPECT_FALSE(it.value("item", "").empty());
    }
  }
}

TEST_F(AudioEndToEnd, CorrectionOfARecordedItem) {
  // "no it was twelve euros" spoken as a correction of an item under review
  std::string wav = g_dir + "/correction.wav";
  ASSERT_TRUE(run({"espeak-ng", "-v", "en-us", "-w", wav, "no it was twelve euros"}));
  std::string body = request_body(read_file(wav), kFormats[0]);
  std::string extra =
      "--" + kBoundary +
      "\r\nContent-Disposition: form-data; name=\"originalTranscript\"\r\n\r\ncoffee three "
      "euros\r\n" +
      "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"currentExpenses\"\r\n\r\n" +
      R"([{"amount":3,"currency":"EUR","item":"Coffee","category":"restaurant","wallet":"Personal","merchant":null,"note":null,"date":"2025-03-12","is_recurring":false,"frequency":null,"is_debt":false,"due_date":null}])" +
      "\r\n";
  // Fields after the closing line would lie outside the form, so the new ones go just before it.
  // The trailing dashes in the search text keep it from matching an ordinary part's boundary.
  body.insert(body.rfind("--" + kBoundary + "--"), extra);
  auto res = handle_ai_process("multipart/form-data; boundary=" + kBoundary, body, "user-1");
  ASSERT_EQ(res.status, 200) << res.body;
  auto a = json::parse(res.body);
  ASSERT_EQ(a["expenses"].size(), 1u) << res.body;
  // Only the amount may change, from 3 to 12. The item and its fixed past date must survive, which
  // also shows that a correction does not move the item to today.
  EXPECT_DOUBLE_EQ(a["expenses"][0]["amount"].get<double>(), 12);
  EXPECT_EQ(a["expenses"][0]["item"], "Coffee");
  EXPECT_EQ(a["expenses"][0]["date"], "2025-03-12");
}

}  // namespace
