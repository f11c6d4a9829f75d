/*
 * Splits a multipart/form-data request body into named parts in two steps: multipart_boundary
 * takes the boundary out of the Content-Type header, and parse_multipart uses it to walk the body
 * from delimiter to delimiter. Both read header parameters through header_params, which
 * lower-cases the keys so that they compare without regard to case. Names, filenames and types are
 * copied into each part, but the data is a view, so the body's buffer must outlive the returned
 * FormData. The first malformed part ends the parse, and the parts read before it are dropped.
 */
#include "multipart.h"

#include <algorithm>
#include <cctype>

namespace pennix::functions {
namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads `key=value` or `key="quoted \"value\""` parameters after the first ';' of a header value.
std::vector<std::pair<std::string, std::string>> header_params(std::string_view v) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = v.find(';');
  while (i != std::string_view::npos && i < v.size()) {
    ++i;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    size_t eq = v.find('=', i);
    size_t semi = v.find(';', i);
    // A piece without its own `=` is skipped: in `a; b; c=1` the `;` after `b` comes before the
    // next `=`, so the scan moves on to `c`. With no `;` left, i becomes npos and the loop ends.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      i = semi;
      continue;
    }
    std::string key = lower_ascii(trim(v.substr(i, eq - i)));
    size_t j = eq + 1;
    std::string value;
    if (j < v.size() && v[j] == '"') {
      ++j;
      while (j < v.size() && v[j] != '"') {
        // The character after a backslash is taken literally, so an escaped quote does not end the
        // value.
        if (v[j] == '\\' && j + 1 < v.size()) ++j;
        value += v[j++];
      }
      ++j;  // closing quote
      // Search again from behind the closing quote, because `semi` may lie inside the value, as in
      // `filename="a;b.txt"`.
      i = v.find(';', j);
    } else {
      size_t end = semi == std::string_view::npos ? v.size() : semi;
      value = std::string(trim(v.substr(j, end - j)));
      i = semi;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

}  // namespace

// With duplicate names the first part in body order wins. The pointer refers into `parts`, so
// changing that vector can invalidate it.
const FormPart* FormData::find(std::string_view name) const {
  for (const auto& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  size_t semi = content_type.find(';');
  std::string type = lower_ascii(trim(content_type.substr(0, semi)));
  if (type != "multipart/form-data") return std::nullopt;
  for (auto& [k, v] : header_params(content_type)) {
    // An empty boundary would reduce the delimiter to a bare `--`, so it counts as missing, as
    // does one over 200 bytes.
    if (k == "boundary" && !v.empty() && v.size() <= 200) return v;
  }
  return std::nullopt;
}

std::optional<FormData> parse_multipart(std::string_view body, std::string_view boundary,
                                        std::string& error) {
  const std::string delim = "--" + std::string(boundary);
  FormData form;
  // the first delimiter may be preceded by a preamble
  size_t pos;
  if (body.substr(0, delim.size()) == delim) {
    pos = 0;
  } else {
    pos = body.find("\r\n" + delim);
    if (pos == std::string_view::npos) {
      error = "the multipart body has no boundary line";
      return std::nullopt;
    }
    pos += 2;
  }
  const std::string next_delim = "\r\n" + delim;
  // At the top of each round pos is at the first dash of a matched delimiter. With boundary `x`, a
  // first header line `Content-Disposition: form-data; name=a` fills bytes 5 to 42, data `hi`
  // starts at 47, data_end is 49, and the next round starts at 51.
  while (true) {
    pos += delim.size();
    if (body.substr(pos, 2) == "--") return form;  // closing delimiter
    // transport padding then CRLF
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") {
      error = "a multipart boundary line is malformed";
      return std::nullopt;
    }
    pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    // If the next delimiter comes before the blank line, that blank line belongs to a later part
    // and must not be used for this one.
    size_t part_end_probe = body.find(next_delim, pos);
    if (head_end == std::string_view::npos ||
        (part_end_probe != std::string_view::npos && part_end_probe < head_end)) {
      // a part without headers ends right away; every form part must name itself
      error = "a multipart part has no headers";
      return std::nullopt;
    }
    std::string_view headers = body.substr(pos, head_end - pos);
    size_t data_begin = head_end + 4;
    size_t data_end = body.find(next_delim, data_begin);
    if (data_end == std::string_view::npos) {
      error = "the multipart body ends before its closing boundary";
      return std::nullopt;
    }
    FormPart part;
    bool has_disposition = false;
    size_t hp = 0;
    // The header block excludes its final CRLF, so the last line has no line end and leaves
    // through the break below.
    while (hp <= headers.size()) {
      size_t eol = headers.find("\r\n", hp);
      std::string_view line =
          headers.substr(hp, eol == std::string_view::npos ? std::string_view::npos : eol - hp);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string hname = lower_ascii(trim(line.substr(0, colon)));
        std::string_view hval = trim(line.substr(colon + 1));
        if (hname == "content-disposition") {
          std::string kind = lower_ascii(trim(hval.substr(0, hval.find(';'))));
          if (kind != "form-data") {
            error = "a multipart part is not form-data";
            return std::nullopt;
          }
          has_disposition = true;
          for (auto& [k, v] : header_params(hval)) {
            if (k == "name") part.name = v;
            // An empty `filename=""` still sets the optional, which keeps a file field without a
            // chosen file distinct from a plain field.
            if (k == "filename") part.filename = v;
          }
        } else if (hname == "content-type") {
          part.content_type = std::string(hval);
        }
      }
      if (eol == std::string_view::npos) break;
      hp = eol + 2;
    }
    if (!has_disposition || part.name.empty()) {
      error = "a multipart part has no field name";
      return std::nullopt;
    }
    // The CRLF before a delimiter belongs to the delimiter, so it is not part of the data.
    part.data = body.substr(data_begin, data_end - data_begin);
    form.parts.push_back(std::move(part));
    pos = data_end + 2;  // at the delimiter
  }
}

}  // namespace pennix::functions
