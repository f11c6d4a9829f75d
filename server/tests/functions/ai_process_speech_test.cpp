// The offline decoder as the speech worker runs it: a request's own words join the vocabulary
// through a language model built for them (never added to a loaded decoder), they are then
// recognised, and vocabularies that made the decoder read past its tables decode safely.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio.h"
#include "speech.h"
#include "speech_pool.h"

extern char** environ;

using namespace pennix::functions;

namespace {

SphinxModel model() {
  return {"/usr/share/pocketsphinx/model/en-us/en-us",
          PENNIX_SPHINX_LM_DEFAULT,
          PENNIX_SPHINX_DICT_DEFAULT,
          "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict",
          {}};
}

std::vector<int16_t> speak(const std::string& text) {
  char dir[] = "/tmp/pennix-speech-test-XXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string wav = std::string(dir) + "/s.wav";
  std::vector<std::string> args = {"espeak-ng", "-v", "en-us", "-w", wav, text};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(wav, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove_all(dir);
  auto pcm = decode_to_pcm16k(ss.str(), 30, "/usr/bin/ffmpeg");
  return pcm.samples;
}

// What a new account sends: the starter categories and wallets, a Cash wallet, and the spoken
// forms and names of USD, EUR and MAD.
const std::vector<std::string> kStarterVocabulary = {"Food & Dining",
                                                     "Groceries",
                                                     "Transport",
                                                     "Shopping",
                                                     "Bills & Utilities",
                                                     "Health",
                                                     "Entertainment",
                                                     "Other",
                                                     "Personal",
                                                     "Business",
                                                     "Cash",
                                                     "us dollars",
                                                     "dollar des états-unis",
                                                     "dollars des états-unis",
                                                     "dólar estadounidense",
                                                     "dólares estadounidenses",
                                                     "دولار أمريكي",
                                                     "dollars",
                                                     "dollar",
                                                     "bucks",
                                                     "dólares",
                                                     "dólar",
                                                     "دولار",
                                                     "دولارات",
                                                     "US Dollar",
                                                     "euros",
                                                     "euro",
                                                     "يورو",
                                                     "أورو",
                                                     "Euro",
                                                     "moroccan dirhams",
                                                     "dirham marocain",
                                                     "dirhams marocains",
                                                     "dírham marroquí",
                                                     "dírhams marroquíes",
                                                     "درهم مغربي",
                                                     "dirhams",
                                                     "dirham",
                                                     "dirhames",
                                                     "dírhams",
                                                     "dh",
                                                     "dhs",
                                                     "درهم",
                                                     "دراهم",
                                                     "Moroccan Dirham"};

TEST(ArpaWithUnigrams, AddsWordsToTheUnigramSectionAndItsCount) {
  const std::string arpa =
      "\\data\\\nngram 1=3\nngram 2=1\n\n\\1-grams:\n-1.0 </s>\n-99 <s> -0.5\n-1.2 taxi "
      "-0.3\n\n\\2-grams:\n-0.2 <s> taxi\n\n\\end\\\n";
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  const Case cases[] = {
      {{}, arpa},
      {{"zebra"},
       "\\data\\\nngram 1=4\nngram 2=1\n\n\\1-grams:\n-1.0 </s>\n-99 <s> -0.5\n-1.2 taxi "
       "-0.3\n-2.500000 zebra 0.000000\n\n\\2-grams:\n-0.2 <s> taxi\n\n\\end\\\n"},
      {{"zebra", "alpaca"},
       "\\data\\\nngram 1=5\nngram 2=1\n\n\\1-grams:\n-1.0 </s>\n-99 <s> -0.5\n-1.2 taxi "
       "-0.3\n-2.500000 zebra 0.000000\n-2.500000 alpaca 0.000000\n\n\\2-grams:\n-0.2 <s> "
       "taxi\n\n\\end\\\n"},
  };
  for (const auto& c : cases) {
    auto out = arpa_with_unigrams(arpa, c.words, -2.5);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.expected);
  }
  // a unigram-only model ends its section with \end\ .
  auto only =
      arpa_with_unigrams("\\data\\\nngram 1=1\n\n\\1-grams:\n-1.0 a\n\n\\end\\\n", {"b"}, -1);
  ASSERT_TRUE(only);
  EXPECT_EQ(*only, "\\data\\\nngram 1=2\n\n\\1-grams:\n-1.0 a\n-1.000000 b 0.000000\n\n\\end\\\n");
  EXPECT_FALSE(arpa_with_unigrams("not a model", {"b"}, -1));
}

TEST(SphinxTranscriber, LearnsOnlyPronounceableWordsTheModelLacks) {
  SphinxTranscriber t(model());
  std::string error;
  auto learned = t.words_to_learn(kStarterVocabulary, error);
  EXPECT_EQ(error, "");
  // "dining" and "utilities" are the interpreter's words, so the model has them already.
  for (const char* known :
       {"groceries", "transport", "dollars", "euros", "cash", "taxi", "dining", "utilities"})
    EXPECT_EQ(std::count(learned.begin(), learned.end(), known), 0) << known;
  for (const char* lacking : {"us", "des", "moroccan"})
    EXPECT_EQ(std::count(learned.begin(), learned.end(), lacking), 1) << lacking;
  // words with letters outside English and words without a pronunciation are left out
  for (const char* left : {"états", "tats", "dólares", "dh", "dhs"})
    EXPECT_EQ(std::count(learned.begin(), learned.end(), left), 0) << left;
  EXPECT_TRUE(std::is_sorted(learned.begin(), learned.end()));
}

// These recordings with this vocabulary made the decoder read past its n-gram tables (SIGSEGV in
// the process) when the words were added to a loaded decoder.
TEST(SphinxTranscriber, StarterVocabularyDecodesTheRecordingsThatCrashed) {
  SphinxTranscriber t(model());
  const char* sentences[] = {
      "i paid fifteen dollars for a taxi yesterday",
      "i paid the electricity bill sixty seven euros yesterday",
  };
  const std::vector<std::string> many = [] {
    auto v = kStarterVocabulary;
    for (const char* w : {"zebra", "alpaca", "quantum", "walnut", "marble", "violin", "harbor",
                          "canyon", "lantern", "pepper", "meadow", "thunder", "glacier", "orchid"})
      v.push_back(w);
    return v;
  }();
  for (const auto* vocabulary : {&kStarterVocabulary, &many}) {
    for (const char* s : sentences) {
      SCOPED_TRACE(s);
      auto pcm = speak(s);
      ASSERT_FALSE(pcm.empty());
      for (int round = 0; round < 2; ++round) {  // the second one reuses the kept decoder
        std::string error;
        auto text = t.transcribe(pcm, *vocabulary, error);
        ASSERT_TRUE(text) << error;
        EXPECT_EQ(*text, s);
      }
    }
  }
}

TEST(SphinxTranscriber, ALearnedWordIsRecognised) {
  SphinxTranscriber t(model());
  struct Case {
    const char* said;
    const char* word;  // not in the model; a category or currency name of the request
  };
  // (the interpreter's words, "utilities" among them, are in the model itself)
  const Case cases[] = {
      {"thirty moroccan dirhams for groceries", "moroccan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    auto pcm = speak(c.said);
    ASSERT_FALSE(pcm.empty());
    std::string error;
    auto without = t.transcribe(pcm, {"Personal"}, error);
    auto with = t.transcribe(pcm, kStarterVocabulary, error);
    ASSERT_TRUE(without && with) << error;
    EXPECT_EQ(without->find(c.word), std::string::npos) << *without;
    EXPECT_NE(with->find(c.word), std::string::npos) << *with;
    // the word belongs to that request's decoder only: the model's own still lacks it
    auto again = t.transcribe(pcm, {"Personal"}, error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->find(c.word), std::string::npos) << *again;
  }
}

// The backend starts a worker while answering a request, on that request's thread. The worker
// must stay for the next request after the thread is gone, not die with it (and cost the next
// person a cold start of the model).
TEST(SpeechWorkerPool, AWorkerStartedOnARequestThreadOutlivesTheThread) {
  const auto m = model();
  SpeechWorkerOptions o;
  o.executable = PENNIX_SPEECH_WORKER_EXE;
  o.args = {"--hmm", m.hmm, "--lm", m.lm, "--dict", m.dict, "--cmudict", m.cmudict};
  o.max_workers = 1;
  o.time_limit = std::chrono::seconds(120);
  SpeechWorkerPool pool(o);
  const std::string said = "i paid the electricity bill sixty seven euros yesterday";
  auto pcm = speak(said);
  ASSERT_FALSE(pcm.empty());

  SpeechOutcome first;
  std::thread([&] { first = pool.transcribe(pcm, {"Personal"}); }).join();
  ASSERT_EQ(first.status, 200) << first.error;
  auto started = pool.worker_pids();
  ASSERT_EQ(started.size(), 1u);
  // give a signal tied to the finished thread time to arrive
  std::this_thread::sleep_for(std::chrono::seconds(1));

  auto second = pool.transcribe(pcm, {"Personal"});
  ASSERT_EQ(second.status, 200) << second.error;
  EXPECT_EQ(second.transcript, first.transcript);
  EXPECT_EQ(pool.worker_pids(), started) << "the worker died with the request's thread";
}

}  // namespace
