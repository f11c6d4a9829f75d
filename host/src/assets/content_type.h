// Content type of a packaged file, from its extension (scripts must carry a JavaScript type or
// the web view refuses to run them as modules).
#pragma once

#include <string_view>

namespace pennix::assets {

std::string_view content_type_for(std::string_view path);

}  // namespace pennix::assets
