#include "ai_process.h"

namespace pennix::functions {

FunctionResult handle_ai_process(std::string_view, std::string_view, const std::string&) {
  return {501, R"({"error":"ai-process is not available yet"})"};
}

}  // namespace pennix::functions
