// Interpretation figures: items exactly right over the tuned corpus and over the held-out corpus
// of every language, and the time to interpret one sentence. Prints the figures with the target
// (under 1 ms per sentence); exits 1 when the target is missed.
//
//   interpret_bench <corpus folder>
#include <chrono>
#include <cstdio>
#include <string>

#include "corpus.h"

using namespace pennix;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: interpret_bench <corpus folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<corpus::Case> every;
  std::printf("%-10s %-22s %-22s\n", "language", "tuned (items exact)", "held-out (items exact)");
  corpus::Score all_t, all_h;
  for (const char* lang : {"en", "fr", "es", "ar"}) {
    std::string err;
    auto tuned = corpus::read_corpus(dir + "/" + lang + ".tsv", err);
    auto held = corpus::read_corpus(dir + "/held-out/" + lang + ".tsv", err);
    if (!err.empty()) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    auto t = corpus::score(tuned), h = corpus::score(held);
    all_t.right += t.right;
    all_t.total += t.total;
    all_h.right += h.right;
    all_h.total += h.total;
    std::printf("%-10s %4zu / %-4zu (%3.0f%%)     %4zu / %-4zu (%3.0f%%)\n", lang, t.right, t.total,
                100.0 * t.right / std::max<size_t>(t.total, 1), h.right, h.total,
                100.0 * h.right / std::max<size_t>(h.total, 1));
    every.insert(every.end(), tuned.begin(), tuned.end());
    every.insert(every.end(), held.begin(), held.end());
  }
  std::printf("%-10s %4zu / %-4zu (%3.0f%%)     %4zu / %-4zu (%3.0f%%)\n", "all", all_t.right,
              all_t.total, 100.0 * all_t.right / std::max<size_t>(all_t.total, 1), all_h.right,
              all_h.total, 100.0 * all_h.right / std::max<size_t>(all_h.total, 1));

  // time per sentence over every corpus sentence, the first pass (word tables loaded) excluded
  size_t items = 0;
  for (const auto& c : every)
    items += functions::interpret_transcript(c.sentence, c.context).size();
  const int rounds = 20;
  auto t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const auto& c : every)
      items += functions::interpret_transcript(c.sentence, c.context).size();
  }
  double per = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() /
               static_cast<double>(rounds * every.size());
  std::printf("interpretation: %.3f ms per sentence over %zu sentences x %d   target < 1 ms: %s\n",
              per, every.size(), rounds, per < 1.0 ? "met" : "MISSED");
  return per < 1.0 ? 0 : 1;
}
