#include "speech.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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

namespace {

// A private directory (mode 0700) removed with everything in it when the object goes away.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/pennix-speech-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~ScratchDir() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string first_token(const std::string& line) {
  size_t end = line.find_first_of(" \t");
  std::string w = line.substr(0, end);
  size_t paren = w.find('(');  // alternate pronunciations: word(2)
  if (paren != std::string::npos && paren > 0) w.resize(paren);
  return w;
}

// The unigram section of ARPA text: [begin, end) of its lines, after the "\1-grams:" line.
std::optional<std::pair<size_t, size_t>> unigram_section(const std::string& arpa) {
  size_t mark = arpa.find("\\1-grams:");
  if (mark == std::string::npos) return std::nullopt;
  size_t begin = arpa.find('\n', mark);
  if (begin == std::string::npos) return std::nullopt;
  ++begin;
  size_t next = arpa.find("\n\\", begin);  // "\2-grams:" or "\end\"
  if (next == std::string::npos) return std::nullopt;
  size_t end = next;
  while (end > begin && (arpa[end - 1] == '\n' || arpa[end - 1] == ' ' || arpa[end - 1] == '\r'))
    --end;
  return std::pair{begin, end};
}

// The class file the model is built with, beside it: "expenses.lm.bin" or "expenses.arpa" has
// "expenses.classes".
std::string classes_path(const std::string& lm) {
  size_t slash = lm.find_last_of('/');
  size_t dot = lm.find('.', slash == std::string::npos ? 0 : slash + 1);
  return lm.substr(0, dot) + ".classes";
}

void ps_free_quietly(ps_decoder_s* ps) {
  if (ps) ps_free(ps);
}

}  // namespace

std::optional<std::string> arpa_with_unigrams(const std::string& arpa,
                                              const std::vector<std::string>& words,
                                              double log10_prob) {
  auto section = unigram_section(arpa);
  size_t count_at = arpa.find("ngram 1=");
  if (!section || count_at == std::string::npos || count_at > section->first) return std::nullopt;
  size_t digits = count_at + 8;
  size_t digits_end = digits;
  while (digits_end < arpa.size() && std::isdigit(static_cast<unsigned char>(arpa[digits_end])))
    ++digits_end;
  if (digits_end == digits) return std::nullopt;
  const unsigned long count = std::stoul(arpa.substr(digits, digits_end - digits));
  char prob[32];
  std::snprintf(prob, sizeof prob, "%.6f", log10_prob);
  std::string lines;
  for (const auto& w : words) {
    lines += '\n';
    lines += prob;
    lines += ' ';
    lines += w;
    lines += " 0.000000";
  }
  std::string out;
  out.reserve(arpa.size() + lines.size() + 16);
  out.append(arpa, 0, digits);
  out += std::to_string(count + words.size());
  out.append(arpa, digits_end, section->second - digits_end);
  out += lines;
  out.append(arpa, section->second, std::string::npos);
  return out;
}

SphinxTranscriber::SphinxTranscriber(SphinxModel model) : model_(std::move(model)) {
  err_set_logfp(nullptr);  // the decoder's log would carry what was said
}

SphinxTranscriber::~SphinxTranscriber() {
  for (auto& [key, ps] : idle_) ps_free_quietly(ps);
}

const SphinxTranscriber::Base* SphinxTranscriber::base(std::string& error) {
  std::call_once(base_once_, [this] {
    Base b;
    // The model as ARPA text, whatever format it is stored in: requests add words to it.
    ScratchDir dir;
    if (dir.path().empty()) {
      base_error_ = "no temporary directory for the speech model";
      return;
    }
    logmath_t* lmath = logmath_init(1.0001, 0, 0);
    ngram_model_t* lm =
        lmath ? ngram_model_read(nullptr, model_.lm.c_str(), NGRAM_AUTO, lmath) : nullptr;
    const std::string arpa_path = dir.path() + "/model.arpa";
    bool written = lm && ngram_model_write(lm, arpa_path.c_str(), NGRAM_ARPA) == 0;
    if (lm) ngram_model_free(lm);
    if (lmath) logmath_free(lmath);
    auto arpa = written ? read_text(arpa_path) : std::nullopt;
    auto dict = read_text(model_.dict);
    if (!arpa || !dict) {
      base_error_ = "the speech model could not be loaded";
      return;
    }
    b.arpa = std::move(*arpa);
    b.dict = std::move(*dict);
    if (!b.dict.empty() && b.dict.back() != '\n') b.dict += '\n';
    auto section = unigram_section(b.arpa);
    if (!section) {
      base_error_ = "the speech model has no unigrams";
      return;
    }
    std::istringstream uni(b.arpa.substr(section->first, section->second - section->first));
    std::string line;
    while (std::getline(uni, line)) {
      std::istringstream fields(line);
      std::string prob, word;
      if (fields >> prob >> word) {
        b.lm_words.insert(word);
        ++b.unigrams;
      }
    }
    std::istringstream dl(b.dict);
    while (std::getline(dl, line)) {
      if (!line.empty()) b.dict_words.insert(first_token(line));
    }
    if (auto classes = read_text(classes_path(model_.lm))) {
      // LMCLASS [tag] / member weight / END [tag]: members stand for their tag in the model
      b.classes = std::move(*classes);
      if (!b.classes.empty() && b.classes.back() != '\n') b.classes += '\n';
      std::istringstream cl(b.classes);
      std::string tag;
      while (std::getline(cl, line)) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (first == "LMCLASS") {
          tag = second;
        } else if (first == "END") {
          tag.clear();
        } else if (!first.empty() && !tag.empty()) {
          b.class_words.insert(first);
          if (tag == kCurrencyClass) b.currency_words.push_back(first);
        }
      }
    }
    std::ifstream in(model_.cmudict);
    while (std::getline(in, line)) {
      size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      std::string word = line.substr(0, sp);
      if (word.find('(') != std::string::npos)
        continue;  // alternates: the first spelling is enough
      b.cmudict.emplace(std::move(word), line.substr(sp + 1));
    }
    base_ = std::move(b);
  });
  if (!base_) error = base_error_;
  return base_ ? &*base_ : nullptr;
}

std::vector<std::string> SphinxTranscriber::words_to_learn(const std::vector<std::string>& phrases,
                                                           std::string& error) {
  const Base* b = base(error);
  if (!b) return {};
  std::vector<std::string> out;
  for (const auto& w : vocabulary_words(phrases)) {
    const bool in_lm = b->lm_words.count(w) > 0 || b->class_words.count(w) > 0,
               in_dict = b->dict_words.count(w) > 0;
    if (in_lm && in_dict) continue;
    if (!in_dict && !b->cmudict.count(w)) continue;  // no pronunciation for it
    out.push_back(w);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

ps_decoder_s* SphinxTranscriber::make_decoder(const std::vector<std::string>& words,
                                              std::string& error) {
  const Base* b = base(error);
  if (!b) return nullptr;
  ScratchDir dir;  // the decoder reads its files while it is made, not afterwards
  std::string lm = model_.lm, dict = model_.dict, lmctl;
  if (!b->classes.empty()) {
    // The model with its classes: the request's words the model lacks join the name class
    // (alike, as nothing tells one of the user's names likelier than another), so they are
    // expected where the model's own names are ("on my ... card", "at ...", "owes me").
    if (dir.path().empty()) {
      error = "no temporary directory for the speech model";
      return nullptr;
    }
    std::string classdef = b->classes, dict_text = b->dict;
    std::vector<std::string> names;
    for (const auto& w : words) {
      if (!b->lm_words.count(w) && !b->class_words.count(w)) names.push_back(w);
      if (!b->dict_words.count(w)) dict_text += w + ' ' + b->cmudict.at(w) + '\n';
    }
    std::string tags = std::string(kCurrencyClass);
    if (!names.empty() && b->lm_words.count(std::string(kNameClass))) {
      classdef += "LMCLASS " + std::string(kNameClass) + '\n';
      char weight[32];
      std::snprintf(weight, sizeof weight, "%.6f", 1.0 / static_cast<double>(names.size()));
      for (const auto& w : names) classdef += w + ' ' + weight + '\n';
      classdef += "END " + std::string(kNameClass) + '\n';
      tags += ' ';
      tags += kNameClass;
    }
    const std::string classdef_path = dir.path() + "/request.classes";
    // the control file's paths are read from its own folder: the model's must be absolute
    std::error_code ec;
    const std::string model_lm = std::filesystem::absolute(model_.lm, ec).string();
    lmctl = dir.path() + "/request.lmctl";
    dict = dir.path() + "/request.dict";
    if (!write_text(classdef_path, classdef) || !write_text(dict, dict_text) ||
        !write_text(lmctl,
                    "{ " + classdef_path + " }\n" + model_lm + " expenses { " + tags + " }\n")) {
      error = "the speech model could not be prepared";
      return nullptr;
    }
  } else if (!words.empty()) {
    if (dir.path().empty()) {
      error = "no temporary directory for the speech model";
      return nullptr;
    }
    std::vector<std::string> lm_new;
    std::string dict_text = b->dict;
    for (const auto& w : words) {
      if (!b->lm_words.count(w)) lm_new.push_back(w);
      if (!b->dict_words.count(w)) {
        dict_text += w;
        dict_text += ' ';
        dict_text += b->cmudict.at(w);
        dict_text += '\n';
      }
    }
    // The request's words are the names this user set up (categories, wallets, currencies,
    // dictionary), likelier than an average word of the model: one in a hundred, where a word
    // added to a loaded model would get one over the vocabulary's size (about 1/450).
    // Measured on espeak-ng sentences: "forty dollars for utilities" and "thirty moroccan
    // dirhams" are heard with the learned word at this weight and missed at 1/450, and the
    // model's own sentences are unchanged.
    auto arpa = arpa_with_unigrams(b->arpa, lm_new, kLearnedWordLog10Prob);
    lm = dir.path() + "/request.arpa";
    dict = dir.path() + "/request.dict";
    if (!arpa || !write_text(lm, *arpa) || !write_text(dict, dict_text)) {
      error = "the speech model could not be prepared";
      return nullptr;
    }
  }
  // dithering with a fixed seed: the same recording always gives the same transcript
  std::vector<std::string> args = {"-hmm",      model_.hmm, "-dict",  dict,
                                   "-dither",   "yes",      "-seed",  "1",
                                   "-samprate", "16000",    "-logfn", "/dev/null"};
  if (lmctl.empty()) {
    args.insert(args.end(), {"-lm", lm});
  } else {
    args.insert(args.end(), {"-lmctl", lmctl, "-lmname", "expenses"});
  }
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
  if (!ps) error = "the speech model could not be loaded";
  return ps;
}

ps_decoder_s* SphinxTranscriber::acquire(const std::vector<std::string>& words,
                                         std::string& error) {
  std::string key;
  for (const auto& w : words) {
    key += w;
    key += ' ';
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if (it->first == key) {
        auto* ps = it->second;
        idle_.erase(it);
        return ps;
      }
    }
  }
  return make_decoder(words, error);
}

void SphinxTranscriber::release(const std::string& key, ps_decoder_s* ps) {
  std::vector<ps_decoder_s*> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.emplace_front(key, ps);
    while (idle_.size() > kKeptDecoders) {
      dropped.push_back(idle_.back().second);
      idle_.pop_back();
    }
  }
  for (auto* d : dropped) ps_free_quietly(d);
}

namespace {

// The words of a decoder hypothesis without fillers and alternate-pronunciation marks.
std::string clean_hypothesis(const char* hyp) {
  std::string out;
  std::istringstream in(hyp ? hyp : "");
  std::string w;
  while (in >> w) {
    if (w.empty() || w[0] == '<' || w[0] == '[' || w == "++noise++") continue;
    size_t paren = w.find('(');
    if (paren != std::string::npos && paren > 0) w.resize(paren);
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

}  // namespace

std::optional<std::vector<Hypothesis>> SphinxTranscriber::hypotheses(
    const std::vector<int16_t>& samples, const std::vector<std::string>& extra_words, size_t n,
    std::string& error) {
  if (!base(error)) return std::nullopt;
  auto words = words_to_learn(extra_words, error);
  std::string key;
  for (const auto& w : words) {
    key += w;
    key += ' ';
  }
  auto* ps = acquire(words, error);
  if (!ps) return std::nullopt;
  // a quarter second of silence on both sides: the decoder's running cepstral normalisation
  // settles on it, so a recording that starts right on a word keeps that word
  constexpr size_t kPad = 4000;
  std::vector<int16_t> padded(samples.size() + 2 * kPad, 0);
  std::copy(samples.begin(), samples.end(), padded.begin() + kPad);
  if (ps_start_utt(ps) != 0) {
    release(key, ps);
    error = "the speech decoder could not start";
    return std::nullopt;
  }
  ps_process_raw(ps, padded.data(), padded.size(), FALSE, TRUE);
  ps_end_utt(ps);
  std::vector<Hypothesis> out;
  std::set<std::string> seen;
  int32 score = 0;
  const char* best = ps_get_hyp(ps, &score);
  if (best) {
    out.push_back({clean_hypothesis(best), score});
    seen.insert(out.back().text);
  }
  if (n > 1) {
    // Paths through the lattice in score order; many differ only in fillers or pronunciations,
    // so the walk is bounded by paths read, not by distinct word strings found.
    size_t walked = 0;
    for (ps_nbest_t* nb = ps_nbest(ps); nb; nb = ps_nbest_next(nb)) {
      if (out.size() >= n || ++walked > kNbestPaths) {
        ps_nbest_free(nb);
        break;
      }
      int32 s = 0;
      const char* h = ps_nbest_hyp(nb, &s);
      if (!h) continue;
      std::string text = clean_hypothesis(h);
      if (seen.insert(text).second) out.push_back({std::move(text), s});
    }
  }
  release(key, ps);
  return out;
}

std::optional<std::string> SphinxTranscriber::transcribe(
    const std::vector<int16_t>& samples, const std::vector<std::string>& extra_words,
    std::string& error) {
  auto hyps = hypotheses(samples, extra_words, kHypotheses, error);
  if (!hyps) return std::nullopt;
  if (hyps->empty()) return std::string();
  const Base* b = base(error);
  auto ctx = listening_context(b ? b->currency_words : std::vector<std::string>{}, extra_words);
  return (*hyps)[choose_hypothesis(*hyps, ctx)].text;
}

}  // namespace pennix::functions
