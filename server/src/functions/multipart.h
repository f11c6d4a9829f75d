// multipart/form-data reading for server functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennix::functions {

struct FormPart {
  std::string name;
  std::optional<std::string> filename;  // present for file parts
  std::string content_type;             // the part's Content-Type, empty when not given
  std::string_view data;                // points into the request body
};

struct FormData {
  std::vector<FormPart> parts;  // in body order
  const FormPart* find(std::string_view name) const;
};

// The boundary parameter of a multipart/form-data Content-Type; nullopt for any other type.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Parses a multipart/form-data body. On a malformed body returns nullopt and sets `error` to a
// short description of what is wrong.
std::optional<FormData> parse_multipart(std::string_view body, std::string_view boundary,
                                        std::string& error);

}  // namespace pennix::functions
