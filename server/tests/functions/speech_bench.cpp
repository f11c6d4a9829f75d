// The offline recogniser on spoken held-out English: word error rate against the words spoken,
// and items exactly right when its transcripts are interpreted, per voice and speed and overall.
// The recordings and their list come from bench/speech.py.
//
//   speech_bench <language model> <dictionary> <list.tsv> <held-out corpus>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
  void print(const std::string& name) const {
    std::printf("  %-16s WER %5.1f%% (%zu / %zu words)   items exact %3zu / %-3zu (%3.0f%%)\n",
                name.c_str(), 100.0 * errors / std::max<size_t>(words, 1), errors, words, right,
                total, 100.0 * right / std::max<size_t>(total, 1));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: speech_bench <lm> <dict> <list.tsv> <held-out corpus>\n");
    return 2;
  }
  std::string err;
  auto cases = corpus::read_corpus(argv[4], err);
  if (!err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  std::map<int, const corpus::Case*> by_line;
  for (const auto& c : cases) by_line[c.line] = &c;

  functions::SphinxTranscriber stt({"/usr/share/pocketsphinx/model/en-us/en-us",
                                    argv[1],
                                    argv[2],
                                    "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict",
                                    {}});
  std::map<std::string, Tally> per_voice;
  Tally all, reference;
  std::ifstream list(argv[3]);
  std::string row;
  while (std::getline(list, row)) {
    std::istringstream in(row);
    std::string path, ref, line, voice;
    std::getline(in, path, '\t');
    std::getline(in, ref, '\t');
    std::getline(in, line, '\t');
    std::getline(in, voice, '\t');
    if (path.empty()) continue;
    auto it = by_line.find(std::stoi(line));
    if (it == by_line.end()) continue;
    std::ifstream raw(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
              reinterpret_cast<char*>(samples.data()));
    std::string e;
    auto text = stt.transcribe(samples, {}, e).value_or("");
    auto rw = words_of(ref), hw = words_of(text);
    corpus::Case heard = *it->second;
    heard.sentence = text;
    auto got = corpus::score({heard});
    for (Tally* t : {&all, &per_voice[voice]}) {
      t->errors += edit_distance(rw, hw);
      t->words += rw.size();
      t->right += got.right;
      t->total += got.total;
    }
  }
  // the same sentences interpreted from the exact spoken words: what a perfect recogniser gives
  for (const auto& c : cases) {
    auto s = corpus::score({c});
    reference.right += s.right;
    reference.total += s.total;
  }
  std::printf("spoken held-out English (espeak-ng; sentences not in the model's source):\n");
  for (const auto& [v, t] : per_voice) t.print(v);
  all.print("all");
  std::printf("  typed held-out English, items exact: %zu / %zu\n", reference.right,
              reference.total);
  return 0;
}
