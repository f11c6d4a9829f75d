// The REST layer's URL grammar: the input is a query string (`a=b&c=d`, percent-escapes kept as
// they are) then, after a newline, Prefer header values. Every input must parse or be refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "rest/query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string_view query = text.substr(0, newline);
  pennix::rest::Params params;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    const size_t eq = pair.find('=');
    params.emplace_back(std::string(pair.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1)));
    start = end + 1;
  }
  (void)pennix::rest::parse_query(params);
  if (newline != std::string_view::npos) {
    std::vector<std::string> prefer;
    std::string_view rest = text.substr(newline + 1);
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      prefer.emplace_back(rest.substr(0, nl));
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    (void)pennix::rest::parse_prefer(prefer);
  }
  return 0;
}
