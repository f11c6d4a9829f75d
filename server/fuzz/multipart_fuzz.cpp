// ai-process's multipart reader: the first line is the Content-Type header, the rest the body.
// Every part it returns must lie inside the body.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return 0;
  const auto boundary = pennix::functions::multipart_boundary(text.substr(0, newline));
  if (!boundary) return 0;
  const std::string_view body = text.substr(newline + 1);
  std::string error;
  const auto form = pennix::functions::parse_multipart(body, *boundary, error);
  if (!form) return 0;
  for (const auto& part : form->parts) {
    if (part.data.empty()) continue;
    if (part.data.data() < body.data() || part.data.data() + part.data.size() > body.data() + body.size())
      std::abort();
  }
  return 0;
}
