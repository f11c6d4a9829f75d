// The offline recogniser on spoken held-out English: word error rate against the words spoken,
// and items exactly right when its transcripts are interpreted, per voice, per voice family and
// overall, for one or more models decoded on the same recordings (so a change is measured
// beside what it replaces). The recordings and their list come from bench/speech.py.
//
//   speech_bench <list.tsv> <held-out corpus> NAME:LM:DICT:CHOICE:VOCABULARY ...
//
// CHOICE is "first" (the decoder's best hypothesis) or "read" (the one the interpreter reads
// best); VOCABULARY is "request" (the words a request of the sentence's user adds, as the
// backend sends them) or "none".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai_process_parts.h"
#include "corpus.h"
#include "speech.h"

using namespace pennix;

namespace {

std::vector<std::string> words_of(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

size_t edit_distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] =
          std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

struct Tally {
  size_t errors = 0, words = 0, right = 0, total = 0;
  double audio_seconds = 0, decode_seconds = 0;
  void print(const std::string& name) const {
    std::printf(
        "  %-28s WER %5.1f%% (%4zu / %-4zu words)   items exact %3zu / %-3zu (%3.0f%%)   "
        "%.2f s decoding per 10 s\n",
        name.c_str(), 100.0 * errors / std::max<size_t>(words, 1), errors, words, right, total,
        100.0 * right / std::max<size_t>(total, 1),
        10.0 * decode_seconds / std::max(audio_seconds, 1e-9));
  }
};

struct Model {
  std::string name, lm, dict;
  bool read = false, vocabulary = false;
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

// The words the backend adds for the sentence's user (request_vocabulary), from its context.
std::vector<std::string> vocabulary_of(const functions::InterpretContext& ctx) {
  functions::AiRequest req;
  req.context = ctx;
  return functions::request_vocabulary(req);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: speech_bench <list.tsv> <held-out corpus> NAME:LM:DICT:CHOICE:VOCABULARY "
                 "...\n");
    return 2;
  }
  std::string err;
  auto cases = corpus::read_corpus(argv[2], err);
  if (!err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  std::map<int, const corpus::Case*> by_line;
  for (const auto& c : cases) by_line[c.line] = &c;
  std::vector<Model> models;
  for (int i = 3; i < argc; ++i) {
    auto f = split(argv[i], ':');
    if (f.size() != 5 || (f[3] != "first" && f[3] != "read") ||
        (f[4] != "request" && f[4] != "none")) {
      std::fprintf(stderr, "speech_bench: not NAME:LM:DICT:first|read:request|none: %s\n", argv[i]);
      return 2;
    }
    models.push_back({f[0], f[1], f[2], f[3] == "read", f[4] == "request"});
  }
  struct Recording {
    std::string path, ref, voice, family;
    const corpus::Case* c;
  };
  std::vector<Recording> recordings;
  std::ifstream list(argv[1]);
  std::string row;
  while (std::getline(list, row)) {
    auto f = split(row, '\t');
    if (f.size() < 4 || f[0].empty()) continue;
    auto it = by_line.find(std::stoi(f[2]));
    if (it == by_line.end()) continue;
    recordings.push_back({f[0], f[1], f[3], f.size() > 4 ? f[4] : "espeak-ng", it->second});
  }
  const bool verbose = std::getenv("SPEECH_BENCH_VERBOSE") != nullptr;
  std::printf("spoken held-out English (sentences not in the model's source):\n");
  // further decoder options to try, "-name value ..."
  std::vector<std::string> options;
  if (const char* o = std::getenv("SPEECH_BENCH_OPTIONS")) options = words_of(o);
  for (const auto& m : models) {
    functions::SphinxTranscriber stt({"/usr/share/pocketsphinx/model/en-us/en-us", m.lm, m.dict,
                                      "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict",
                                      options});
    std::map<std::string, Tally> per_voice, per_family;
    Tally all;
    for (const auto& r : recordings) {
      std::ifstream raw(r.path, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), {});
      std::vector<int16_t> samples(bytes.size() / 2);
      std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
                reinterpret_cast<char*>(samples.data()));
      auto words = m.vocabulary ? vocabulary_of(r.c->context) : std::vector<std::string>{};
      std::string e;
      auto t0 = std::chrono::steady_clock::now();
      std::string text;
      if (m.read) {
        text = stt.transcribe(samples, words, e).value_or("");
      } else {
        auto hyps = stt.hypotheses(samples, words, 1, e);
        if (hyps && !hyps->empty()) text = hyps->front().text;
      }
      if (!e.empty()) std::fprintf(stderr, "speech_bench: %s: %s\n", m.name.c_str(), e.c_str());
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      auto rw = words_of(r.ref), hw = words_of(text);
      corpus::Case heard = *r.c;
      heard.sentence = text;
      auto got = corpus::score({heard});
      if (verbose && got.right < got.total)
        std::printf("    %s %s\n      said:  %s\n      heard: %s\n", m.name.c_str(),
                    r.voice.c_str(), r.ref.c_str(), text.c_str());
      for (Tally* t : {&all, &per_voice[r.family + " " + r.voice], &per_family[r.family]}) {
        t->errors += edit_distance(rw, hw);
        t->words += rw.size();
        t->right += got.right;
        t->total += got.total;
        t->audio_seconds += static_cast<double>(samples.size()) / 16000.0;
        t->decode_seconds += took;
      }
    }
    std::printf(" %s (%s hypothesis, %s):\n", m.name.c_str(),
                m.read ? "best-read" : "decoder's best",
                m.vocabulary ? "with the request's words" : "no request words");
    for (const auto& [v, t] : per_voice) t.print(v);
    for (const auto& [f, t] : per_family) t.print("family " + f);
    all.print("all");
  }
  // the same sentences interpreted from the exact spoken words: what a perfect recogniser gives
  Tally reference;
  for (const auto& c : cases) {
    auto s = corpus::score({c});
    reference.right += s.right;
    reference.total += s.total;
  }
  std::printf(" typed held-out English, items exact: %zu / %zu\n", reference.right,
              reference.total);
  return 0;
}
