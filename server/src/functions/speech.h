// Offline transcription with pocketsphinx: Debian's US English acoustic model, the expense
// language model generated at build time (server/speech) and its restricted dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct ps_decoder_s;

namespace pennix::functions {

struct SphinxModel {
  std::string hmm;                   // acoustic model folder
  std::string lm;                    // binary trigram model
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
  std::optional<std::string> transcribe(const std::vector<int16_t>& samples,
                                        const std::vector<std::string>& extra_words,
                                        std::string& error);

  // How many of `words` (after splitting and lower-casing) the decoders can recognise.
  size_t known_words(const std::vector<std::string>& words);

 private:
  ps_decoder_s* acquire(std::string& error);
  void release(ps_decoder_s* ps);
  void add_words(ps_decoder_s* ps, const std::vector<std::string>& words);
  const std::unordered_map<std::string, std::string>& cmudict();

  SphinxModel model_;
  std::mutex mu_;
  std::vector<ps_decoder_s*> idle_;
  std::vector<ps_decoder_s*> all_;
  std::once_flag cmudict_once_;
  std::unordered_map<std::string, std::string> cmudict_;
};

// Splits names and phrases into lower-case words the English dictionary can hold.
std::vector<std::string> vocabulary_words(const std::vector<std::string>& phrases);

}  // namespace pennix::functions
