// Public objects of the storage interface, served read-only from a folder:
// GET /storage/v1/object/public/<bucket>/<path> → <storage>/<bucket>/<path>.
#pragma once

#include <optional>
#include <string>

namespace pennix::storage {

// The file for a bucket and an object path (both already URL-decoded), or nullopt when the
// names are not acceptable (traversal, hidden names, control characters) or no file exists.
std::optional<std::string> resolve_public_object(const std::string& root, const std::string& bucket,
                                                 const std::string& object_path);

std::string content_type_for(const std::string& path);

// One bucket name or one segment of an object path as stored or served: not empty, not hidden
// (no leading dot, so no "." or ".."), no control characters, backslashes or colons.
bool acceptable_segment(const std::string& segment);

}  // namespace pennix::storage
