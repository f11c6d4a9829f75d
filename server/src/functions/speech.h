// Offline transcription with pocketsphinx: Debian's US English acoustic model, the expense
// language model generated at build time (server/speech) and its restricted dictionary.
//
// A request's own words (category, wallet and currency names, the user's dictionary) are not
// added to a loaded decoder: the decoder's trie language model keys its n-gram tables by the
// vocabulary it was built with, and a word added afterwards (ps_add_word) gets an id outside
// that range, which the n-gram search reads past the end of its tables with. Instead a decoder
// is built for the request's vocabulary from the model's ARPA text with those words as
// unigrams, and kept for the next request with the same words.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "speech_choice.h"

struct ps_decoder_s;

namespace pennix::functions {

struct SphinxModel {
  std::string hmm;                   // acoustic model folder
  std::string lm;                    // language model (binary trie or ARPA text)
  std::string dict;                  // pronunciations of the model's words
  std::string cmudict;               // full dictionary, source of the request's own words
  std::vector<std::string> options;  // further decoder options, pairs of "-name" "value"
};

class SphinxTranscriber {
 public:
  explicit SphinxTranscriber(SphinxModel model);
  ~SphinxTranscriber();
  SphinxTranscriber(const SphinxTranscriber&) = delete;
  SphinxTranscriber& operator=(const SphinxTranscriber&) = delete;

  // Transcribes a whole clip of 16 kHz mono audio. `extra_words` (category, wallet and currency
  // names, the user's dictionary) join the decoder's vocabulary when the full dictionary knows
  // how to say them. Returns nullopt and sets `error` when no decoder can be made.
  // The transcript is the hypothesis among the decoder's best that the interpreter reads
  // best (speech_choice.h).
  std::optional<std::string> transcribe(const std::vector<int16_t>& samples,
                                        const std::vector<std::string>& extra_words,
                                        std::string& error);

  // Up to `n` distinct hypotheses for the clip, the decoder's best first, then its runners-up
  // from the word lattice in score order.
  std::optional<std::vector<Hypothesis>> hypotheses(const std::vector<int16_t>& samples,
                                                    const std::vector<std::string>& extra_words,
                                                    size_t n, std::string& error);

  // The words of `phrases` (after splitting and lower-casing) that the model lacks and the full
  // dictionary can pronounce: what a request's decoder learns. Sorted, without repeats.
  std::vector<std::string> words_to_learn(const std::vector<std::string>& phrases,
                                          std::string& error);

  // The classes of the model (server/speech/corpus.py): currency words, and the names a user
  // gives, which a request's own words join.
  static constexpr const char* kCurrencyClass = "[currency]";
  static constexpr const char* kNameClass = "[name]";
  // How many decoders are kept between requests (one per recent vocabulary).
  static constexpr size_t kKeptDecoders = 3;
  // The unigram probability (log10) of a word a request adds.
  static constexpr double kLearnedWordLog10Prob = -2.0;
  // Hypotheses read by the interpreter per clip, and lattice paths walked to find them.
  static constexpr size_t kHypotheses = 10;
  static constexpr size_t kNbestPaths = 200;

 private:
  struct Base {
    std::string arpa;                            // the model as ARPA text
    std::string dict;                            // the model's dictionary file
    std::set<std::string> lm_words, dict_words;  // what the model already holds
    size_t unigrams = 0;
    std::unordered_map<std::string, std::string> cmudict;
    std::string classes;                      // the model's class file, empty without one
    std::set<std::string> class_words;        // the members of its classes
    std::vector<std::string> currency_words;  // the currencies the model knows by name
  };
  const Base* base(std::string& error);
  ps_decoder_s* acquire(const std::vector<std::string>& words, std::string& error);
  void release(const std::string& key, ps_decoder_s* ps);
  ps_decoder_s* make_decoder(const std::vector<std::string>& words, std::string& error);

  SphinxModel model_;
  std::once_flag base_once_;
  std::optional<Base> base_;
  std::string base_error_;
  std::mutex mu_;
  std::list<std::pair<std::string, ps_decoder_s*>> idle_;  // most recently used first
};

// Splits names and phrases into lower-case words the English dictionary can hold.
std::vector<std::string> vocabulary_words(const std::vector<std::string>& phrases);

// The ARPA text `arpa` with `words` added as unigrams of probability `log10_prob` (backoff 0).
// Returns nullopt when the text has no unigram section.
std::optional<std::string> arpa_with_unigrams(const std::string& arpa,
                                              const std::vector<std::string>& words,
                                              double log10_prob);

}  // namespace pennix::functions
