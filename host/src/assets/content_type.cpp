/*
 * Maps a path to a content type by comparing the extension of its last segment, ignoring ASCII
 * case, with a fixed list. Anything not listed gets the generic binary type, so callers always
 * have a value. The returned views point at string literals and stay valid for the whole run.
 */
#include "assets/content_type.h"

#include <array>
#include <utility>

namespace pennix::assets {

std::string_view content_type_for(std::string_view path) {
  // The array size has to follow the list: an extra row without a larger count does not compile.
  // Extensions must be lowercase, since only the path's side is folded below.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".wasm", "application/wasm"},
      {".xml", "application/xml"},
      {".wav", "audio/wav"},
  }};
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searching only the last segment keeps a dot in a folder name from counting: "/v1.2/readme" has
  // no extension, while "/app.min.js" gives ".js".
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (e.size() != ext.size()) continue;
      bool same = true;
      for (size_t i = 0; i < e.size() && same; ++i)
        same = e[i] == (ext[i] >= 'A' && ext[i] <= 'Z' ? ext[i] - 'A' + 'a' : ext[i]);
      if (same) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace pennix::assets
