// The host's URL checks on any address: the open-external scope (whose old regular expression
// overflowed the stack on long addresses), the window's load rule, the log's redaction and the
// small URL helpers. Redaction never lengthens a text; the scope matcher never accepts more
// than its cap.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config.h"
#include "platform/policy.h"
#include "services/open_external.h"
#include "url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  static const pennix::config::OpenExternalSettings scope{{"mailto:", "tel:", "http://", "https://"}, 4096};
  if (pennix::services::matches_scope(scope, s) && s.size() > scope.max_length) std::abort();
  (void)pennix::platform::may_load_inside(s);
  (void)pennix::platform::safe_file_name(s);
  if (pennix::url::redact(s).size() > s.size()) std::abort();
  if (pennix::url::redact_text(s).size() > s.size()) std::abort();
  (void)pennix::url::percent_decode(s);
  (void)pennix::url::parse_absolute(s);
  (void)pennix::url::origin_of(s);
  return 0;
}
