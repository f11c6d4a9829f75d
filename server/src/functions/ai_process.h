// The ai-process server function: a multipart recording plus the user's context in,
// a JSON answer with the transcript and the detected items out.
//
// Request fields (multipart/form-data): `audio` (file part), `provider`, `wallets`,
// `categories`, `currencies`, `dictionaryHints`, `correctionMappings`, optional `language`,
// and for a spoken correction `originalTranscript` and `currentExpenses`.
// Answer: 200 {"transcript": "...", "expenses": [...]}; failures {"error": "..."} with 400 (a
// malformed request or a recording that cannot be decoded), 413 (a body over 25 MB or a
// recording over 30 s), 502 (the decoder failed on this recording), 503 (no transcriber
// available, or all busy for too long) or 504 (the decoder overran its time limit).
//
// Settings come from the environment (read once, on first use, unless configure_ai_process is
// called first):
//   PENNIX_FFMPEG            decoder binary (default /usr/bin/ffmpeg)
//   PENNIX_SPHINX_HMM        acoustic model folder (default Debian's en-us model)
//   PENNIX_SPHINX_LM         expense language model (default: the one built with the backend)
//   PENNIX_SPHINX_DICT       its dictionary (default: the one built with the backend)
//   PENNIX_SPHINX_CMUDICT    full English dictionary for the request's own words
//   PENNIX_SPEECH_WORKER     the decoder process (default: pennix-speech-worker beside this
//                            program, else the one built with it)
//   PENNIX_SPEECH_WORKERS    decoders running at once (default 2; more requests wait)
//   PENNIX_SPEECH_TIME_LIMIT_MS  time for one recording in a decoder (default 45000)
//   PENNIX_TRANSCRIBE_URL    OpenAI-compatible base URL (…/v1); when set, provider
//                            "groq_whisper" is transcribed there (local decoding is the fallback)
//   PENNIX_TRANSCRIBE_KEY    its bearer key (optional)
//   PENNIX_TRANSCRIBE_MODEL  its model (default whisper-large-v3)
//   PENNIX_CHAT_URL          OpenAI-compatible base URL for interpretation (own parser fallback)
//   PENNIX_CHAT_KEY, PENNIX_CHAT_MODEL
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "speech_pool.h"

namespace pennix::functions {

struct FunctionResult {
  int status = 200;
  std::string body;  // JSON text
};

struct AiProcessSettings {
  std::string ffmpeg = "/usr/bin/ffmpeg";
  std::string sphinx_hmm;
  std::string sphinx_lm;
  std::string sphinx_dict;
  std::string sphinx_cmudict;
  std::string speech_worker;
  size_t speech_workers = 2;
  long speech_time_limit_ms = 45000;
  std::string transcribe_url, transcribe_key, transcribe_model;
  std::string chat_url, chat_key, chat_model;
};

// The settings of the environment, with the defaults above.
AiProcessSettings ai_process_settings_from_env();

// How the backend starts its speech workers for these settings: arguments, the whole
// environment, resource limits and the account.
SpeechWorkerOptions speech_worker_options(const AiProcessSettings& settings);

// Replaces the settings (optional; must happen before the first request).
void configure_ai_process(const AiProcessSettings& settings);

// What the function can hear, for the panel to say before recording: whether a transcription
// service is configured (any language) and the languages the offline decoder understands.
std::string ai_process_capabilities_json();

// Handles one POST /functions/v1/ai-process whose bearer token the HTTP layer has already
// verified. `content_type` is the request's Content-Type header (with its boundary).
FunctionResult handle_ai_process(std::string_view content_type, std::string_view body,
                                 const std::string& user_id);

// The same for an HTTP layer that has already split the multipart body into its parts (as
// cpp-httplib does: req.files, whose MultipartFormData maps one to one onto FormField).
// `body_size` is the request's Content-Length, for the 25 MB limit.
struct FormField {
  std::string name;
  std::string filename;  // empty for plain fields
  std::string content_type;
  std::string_view data;  // must stay valid during the call
};
FunctionResult handle_ai_process_form(const std::vector<FormField>& fields, size_t body_size,
                                      const std::string& user_id);

}  // namespace pennix::functions
