// The ai-process server function: a multipart recording plus the user's context in,
// a JSON answer with the transcript and the detected items out.
#pragma once

#include <string>
#include <string_view>

namespace pennix::functions {

struct FunctionResult {
  int status = 200;
  std::string body;  // JSON text
};

// Handles one POST /functions/v1/ai-process whose bearer token the HTTP layer has already
// verified. `content_type` is the request's Content-Type header (with its boundary).
FunctionResult handle_ai_process(std::string_view content_type, std::string_view body,
                                 const std::string& user_id);

}  // namespace pennix::functions
