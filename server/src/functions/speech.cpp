#include "speech.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>

namespace pennix::functions {

std::vector<std::string> vocabulary_words(const std::vector<std::string>& phrases) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& p : phrases) {
    std::string w;
    bool foreign = false;  // a word with letters outside English is not in the English dictionary
    auto flush = [&] {
      if (!foreign && !w.empty() && w.size() <= 40 && seen.insert(w).second) out.push_back(w);
      w.clear();
      foreign = false;
    };
    for (unsigned char c : p) {
      if (std::isalpha(c) || (c == '\'' && !w.empty())) {
        w += static_cast<char>(std::tolower(c));
      } else if (c >= 0x80) {
        foreign = true;
      } else {
        flush();
      }
    }
    flush();
  }
  return out;
}

SphinxTranscriber::SphinxTranscriber(SphinxModel model) : model_(std::move(model)) {
  err_set_logfp(nullptr);  // the decoder's log would carry what was said
}

SphinxTranscriber::~SphinxTranscriber() {
  for (auto* ps : all_) ps_free(ps);
}

const std::unordered_map<std::string, std::string>& SphinxTranscriber::cmudict() {
  std::call_once(cmudict_once_, [this] {
    std::ifstream in(model_.cmudict);
    std::string line;
    while (std::getline(in, line)) {
      size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      std::string word = line.substr(0, sp);
      if (word.find('(') != std::string::npos)
        continue;  // alternates: the first spelling is enough
      cmudict_.emplace(std::move(word), line.substr(sp + 1));
    }
  });
  return cmudict_;
}

ps_decoder_s* SphinxTranscriber::acquire(std::string& error) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!idle_.empty()) {
      auto* ps = idle_.back();
      idle_.pop_back();
      return ps;
    }
  }
  // dithering with a fixed seed: the same recording always gives the same transcript
  std::vector<std::string> args = {"-hmm",      model_.hmm, "-lm",    model_.lm,  "-dict",
                                   model_.dict, "-dither",  "yes",    "-seed",    "1",
                                   "-samprate", "16000",    "-logfn", "/dev/null"};
  args.insert(args.end(), model_.options.begin(), model_.options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  cmd_ln_t* config =
      cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), FALSE);
  if (!config) {
    error = "the speech model settings are invalid";
    return nullptr;
  }
  ps_decoder_t* ps = ps_init(config);
  cmd_ln_free_r(config);
  if (!ps) {
    error = "the speech model could not be loaded";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mu_);
  all_.push_back(ps);
  return ps;
}

void SphinxTranscriber::release(ps_decoder_s* ps) {
  std::lock_guard<std::mutex> lock(mu_);
  idle_.push_back(ps);
}

void SphinxTranscriber::add_words(ps_decoder_s* ps, const std::vector<std::string>& phrases) {
  auto words = vocabulary_words(phrases);
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& w : words) {
    char* known = ps_lookup_word(ps, w.c_str());
    if (known) {
      std::free(known);
      continue;
    }
    const auto& dict = cmudict();
    auto it = dict.find(w);
    if (it != dict.end()) missing.emplace_back(w, it->second);
  }
  for (size_t i = 0; i < missing.size(); ++i) {
    ps_add_word(ps, missing[i].first.c_str(), missing[i].second.c_str(),
                i + 1 == missing.size() ? TRUE : FALSE);
  }
}

size_t SphinxTranscriber::known_words(const std::vector<std::string>& phrases) {
  std::string error;
  auto* ps = acquire(error);
  if (!ps) return 0;
  size_t n = 0;
  for (const auto& w : vocabulary_words(phrases)) {
    char* known = ps_lookup_word(ps, w.c_str());
    if (known) {
      ++n;
      std::free(known);
    }
  }
  release(ps);
  return n;
}

std::optional<std::string> SphinxTranscriber::transcribe(
    const std::vector<int16_t>& samples, const std::vector<std::string>& extra_words,
    std::string& error) {
  auto* ps = acquire(error);
  if (!ps) return std::nullopt;
  add_words(ps, extra_words);
  std::string hyp_text;
  // a quarter second of silence on both sides: the decoder's running cepstral normalisation
  // settles on it, so a recording that starts right on a word keeps that word
  constexpr size_t kPad = 4000;
  std::vector<int16_t> padded(samples.size() + 2 * kPad, 0);
  std::copy(samples.begin(), samples.end(), padded.begin() + kPad);
  if (ps_start_utt(ps) == 0) {
    ps_process_raw(ps, padded.data(), padded.size(), FALSE, TRUE);
    ps_end_utt(ps);
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    if (hyp) hyp_text = hyp;
  } else {
    release(ps);
    error = "the speech decoder could not start";
    return std::nullopt;
  }
  release(ps);
  // filler words the model may emit
  std::string out;
  size_t i = 0;
  while (i < hyp_text.size()) {
    size_t j = hyp_text.find(' ', i);
    if (j == std::string::npos) j = hyp_text.size();
    std::string w = hyp_text.substr(i, j - i);
    if (!w.empty() && w[0] != '<' && w[0] != '[' && w != "++noise++") {
      size_t paren = w.find('(');
      if (paren != std::string::npos) w.resize(paren);
      if (!out.empty()) out += ' ';
      out += w;
    }
    i = j + 1;
  }
  return out;
}

}  // namespace pennix::functions
