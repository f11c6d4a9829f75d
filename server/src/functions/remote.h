// Optional OpenAI-compatible endpoints: speech-to-text (/audio/transcriptions) and chat
// (/chat/completions). Used only when their base URL is configured.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennix::functions {

struct RemoteEndpoint {
  std::string base_url;  // e.g. http://127.0.0.1:8080/v1 (empty: not configured)
  std::string api_key;   // sent as a bearer token when not empty
  std::string model;
  long timeout_seconds = 30;
  bool configured() const { return !base_url.empty(); }
};

// Sends the recording as it came (file name and type kept) and returns the text.
std::optional<std::string> remote_transcribe(const RemoteEndpoint& ep, std::string_view audio,
                                             const std::string& filename, const std::string& mime,
                                             const std::string& language,
                                             const std::vector<std::string>& hints,
                                             std::string& error);

// Sends a system and a user message, asking for a JSON object; returns the message content.
std::optional<std::string> remote_chat_json(const RemoteEndpoint& ep, const std::string& system,
                                            const std::string& user, std::string& error);

}  // namespace pennix::functions
