// Interpretation figures: items exactly right over the tuned corpus and over the two held-out
// sets of every language (the second written later, by another hand, in other styles), and the time to interpret one sentence. Prints the figures with the target
// (under 1 ms per sentence); exits 1 when the target is missed.
// When the held-out folder has a "third" set (one file per language, its lines grouped under
// "# pattern: NAME" comments), its figures are printed per language and per pattern.
//
//   interpret_bench <corpus folder>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "corpus.h"

using namespace pennix;
using Clock = std::chrono::steady_clock;

void print_row(const char* label, std::initializer_list<corpus::Score> scores) {
  std::printf("%-10s", label);
  for (const auto& s : scores)
    std::printf(" %4zu / %-4zu (%3.0f%%)    ", s.right, s.total,
                100.0 * static_cast<double>(s.right) / static_cast<double>(std::max<size_t>(s.total, 1)));
  std::printf("\n");
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: interpret_bench <corpus folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<corpus::Case> every;
  std::printf("%-10s %-22s %-22s %-22s\n", "language", "tuned (items exact)",
              "held-out (items exact)", "held-out, second set");
  corpus::Score all_t, all_h, all_s;
  for (const char* lang : {"en", "fr", "es", "ar"}) {
    std::string err;
    auto tuned = corpus::read_corpus(dir + "/" + lang + ".tsv", err);
    auto held = corpus::read_corpus(dir + "/held-out/" + lang + ".tsv", err);
    auto second = corpus::read_corpus(dir + "/held-out/second/" + lang + ".tsv", err);
    if (!err.empty()) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    auto t = corpus::score(tuned), h = corpus::score(held), s2 = corpus::score(second);
    for (auto [all, one] : {std::pair{&all_t, &t}, std::pair{&all_h, &h}, std::pair{&all_s, &s2}}) {
      all->right += one->right;
      all->total += one->total;
    }
    print_row(lang, {t, h, s2});
    for (const auto* set : {&tuned, &held, &second}) every.insert(every.end(), set->begin(), set->end());
  }
  print_row("all", {all_t, all_h, all_s});

  // the third held-out set, when there is one: per language and per pattern
  const std::string third = dir + "/held-out/third";
  if (std::filesystem::is_directory(third)) {
    std::vector<std::string> langs;
    for (const auto& e : std::filesystem::directory_iterator(third)) {
      if (e.is_regular_file() && e.path().extension() == ".tsv")
        langs.push_back(e.path().stem().string());
    }
    std::sort(langs.begin(), langs.end());
    std::vector<std::string> patterns;  // in the order they first come
    std::map<std::string, std::map<std::string, corpus::Score>> by;  // pattern -> language
    std::map<std::string, corpus::Score> per_lang;
    corpus::Score all3;
    for (const auto& lang : langs) {
      std::string err;
      auto cases = corpus::read_corpus(third + "/" + lang + ".tsv", err);
      if (!err.empty()) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
      }
      for (const auto& c : cases) {
        std::string p = c.pattern.empty() ? "(none)" : c.pattern;
        if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
        auto sc = corpus::score({c});
        for (auto* s : {&by[p][lang], &by[p]["all"], &per_lang[lang], &all3}) {
          s->right += sc.right;
          s->total += sc.total;
        }
      }
      every.insert(every.end(), cases.begin(), cases.end());
    }
    std::printf("\nheld-out, third set (items exact)\n%-10s", "language");
    std::printf(" %-22s\n", "items exact");
    for (const auto& lang : langs) print_row(lang.c_str(), {per_lang[lang]});
    print_row("all", {all3});
    std::printf("\n%-24s", "pattern");
    for (const auto& lang : langs) std::printf(" %-22s", lang.c_str());
    std::printf(" %-22s\n", "all");
    for (const auto& p : patterns) {
      std::printf("%-24.24s", p.c_str());
      for (const auto& lang : langs) {
        const auto& sc = by[p][lang];
        if (sc.total == 0) {
          std::printf(" %-22s", "-");
        } else {
          std::printf(" %4zu / %-4zu (%3.0f%%)    ", sc.right, sc.total,
                      100.0 * static_cast<double>(sc.right) / static_cast<double>(sc.total));
        }
      }
      const auto& sa = by[p]["all"];
      std::printf(" %4zu / %-4zu (%3.0f%%)\n", sa.right, sa.total,
                  100.0 * static_cast<double>(sa.right) / static_cast<double>(std::max<size_t>(sa.total, 1)));
    }
    std::printf("\n");
  }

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
