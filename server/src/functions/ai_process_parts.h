// The steps of ai-process, separately callable (the handler runs them in order; the tests and
// the benchmark time them one by one).
#pragma once

#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai_process.h"
#include "interpreter.h"
#include "multipart.h"

namespace pennix::functions {

constexpr size_t kMaxBodyBytes = 25u * 1024u * 1024u;  // 25 MB
constexpr double kMaxAudioSeconds = 30.0;

struct AiRequest {
  std::string_view audio;           // empty when the sentence is typed
  std::optional<std::string> text;  // a typed sentence, in place of a recording
  std::string audio_filename;
  std::string audio_type;
  std::string provider;
  std::string language;
  InterpretContext context;  // without today
  // The user's calendar day and time zone as the device has them; absent: the backend's day.
  std::optional<CivilDate> local_date;
  std::string time_zone;
  nlohmann::json correction_mappings = nlohmann::json::array();
  std::optional<std::string> original_transcript;
  std::optional<std::vector<DetectedItem>> current;  // present in correction mode
};

// Reads and checks the multipart request; a FunctionResult is the error answer.
std::variant<AiRequest, FunctionResult> read_ai_request(std::string_view content_type,
                                                        std::string_view body);
std::variant<AiRequest, FunctionResult> read_ai_request_form(const FormData& form);

// The day "today" means for this request at `now`: the device's date when a clock somewhere on
// Earth can show it at that moment (UTC-12 to UTC+14), else the backend's own.
CivilDate request_today(const AiRequest& req, std::time_t now);

// Applies the user's correction patterns (pairs of heard and meant words) to a transcript.
std::string apply_correction_mappings(const std::string& transcript,
                                      const nlohmann::json& mappings);

// The words of the request worth adding to the recogniser's vocabulary.
std::vector<std::string> request_vocabulary(const AiRequest& req);

// Interprets a transcript for a request (own parser, or the chat endpoint when configured).
std::vector<DetectedItem> interpret_for_request(const AiRequest& req, const std::string& transcript,
                                                const CivilDate& today);

nlohmann::json item_json(const DetectedItem& item);
std::string error_json(std::string_view message);

// The settings in force (from configure_ai_process or the environment).
const AiProcessSettings& ai_process_settings();

// Transcribes decoded audio with the configured engine; nullopt and an error when none works.
// `status` (when given) receives the HTTP status that goes with the error.
struct DecodedAudio;
std::optional<std::string> transcribe_for_request(const AiRequest& req, const DecodedAudio& audio,
                                                  std::string& error, int* status = nullptr);

// Process ids of the running speech workers (for the benchmark's memory figures).
std::vector<int> speech_worker_pids();

}  // namespace pennix::functions
