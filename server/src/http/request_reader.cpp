/*
 * Turns the bytes of a connection into one httplib request and shapes the route's response for the
 * wire. The caller feeds its buffer repeatedly: feed() pauses after the head, once the field
 * count, method, Host and target are checked, and then goes on with the body until the request is
 * complete. A failed check is kept in refusal_, and later feed() calls go on answering Refused.
 * take() then moves the message out of the parser, so questions such as keep_alive() belong before
 * it. shape_answer() needs no reader: it works on the request and the response alone.
 */
#include "http/request_reader.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <charconv>

namespace pennix::http {

namespace beasthttp = boost::beast::http;

namespace {

// Folds only A to Z, so the result does not depend on the process locale as tolower() would.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// All of `s` must be digits: from_chars stops at the first other character and the end check then
// fails, so "12x" is refused. At most 19 digits keeps the value below 10^19, which fits in 64
// bits.
bool parse_u64(std::string_view s, std::uint64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool no_body_status(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

bool known_method(std::string_view method) {
  for (std::string_view m : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (method == m) return true;
  return false;
}

// Both limits must be set before the first byte is parsed, because the parser enforces them while
// it reads.
RequestReader::RequestReader(RequestLimits limits)
    : limits_(limits),
      parser_(std::make_unique<beasthttp::request_parser<beasthttp::string_body>>()) {
  parser_->header_limit(static_cast<std::uint32_t>(limits_.max_head_bytes));
  parser_->body_limit(limits_.max_body_bytes);
}

// feed() recognises a refused reader by its non-empty message, so `message` must never be empty.
RequestReader::State RequestReader::refuse(int status, std::string message) {
  refusal_ = {status, std::move(message)};
  return State::Refused;
}

RequestReader::State RequestReader::feed(boost::beast::flat_buffer& buffer) {
  if (!refusal_.message.empty()) return State::Refused;
  for (;;) {
    // Tested before the buffer, so a finished request reports Complete even when no bytes are
    // left, and bytes that follow it stay in the buffer.
    if (parser_->is_done()) return State::Complete;
    if (buffer.size() == 0) return State::NeedMore;
    started_ = true;
    boost::beast::error_code ec;
    const std::size_t used = parser_->put(buffer.data(), ec);
    buffer.consume(used);
    // This is no failure: the parser needs a longer run of bytes, and the ones it did not consume
    // must still be in the buffer at the next call.
    if (ec == beasthttp::error::need_more) return State::NeedMore;
    if (ec == beasthttp::error::header_limit)
      return refuse(431, "The request's header is too large.");
    if (ec == beasthttp::error::body_limit)
      return refuse(413, "The request's body is larger than " +
                             std::to_string(limits_.max_body_bytes / (1024 * 1024)) + " MiB.");
    if (ec) return refuse(400, "Malformed request: " + ec.message() + ".");
    // Runs once per request. Until eager() is set the parser stops at the end of the head, so a
    // refusal here comes before the body is read.
    if (parser_->is_header_done() && !head_checked_) {
      head_checked_ = true;
      const auto& msg = parser_->get();
      std::size_t fields = 0;
      // The count rises before it is compared: with a limit of 100, the hundredth field passes and
      // the 101st is refused.
      for (auto it = msg.begin(); it != msg.end(); ++it)
        if (++fields > limits_.max_fields)
          return refuse(431, "The request has more than " + std::to_string(limits_.max_fields) +
                                 " header fields.");
      const std::string_view method(msg.method_string().data(), msg.method_string().size());
      if (!known_method(method)) return refuse(501, "Method not supported.");
      // HTTP/1.1 asks for a Host; an older client may leave it out.
      if (msg.version() >= 11 && msg.count(beasthttp::field::host) != 1)
        return refuse(400, "The request must name exactly one Host.");
      const auto target = msg.target();
      if (target.empty() || target.front() != '/')
        return refuse(400, "The request target must be a path.");
      // A request without a body is finished already, so the caller may see Complete without a
      // HeadReady before it.
      if (parser_->is_done()) return State::Complete;
      // The parser takes the body in the same call from here on.
      parser_->eager(true);
      return State::HeadReady;
    }
    // Another round would meet the same bytes, so the loop ends here instead of spinning.
    if (used == 0) return State::NeedMore;
  }
}

RequestReader::State RequestReader::end_of_input() {
  if (parser_->is_done()) return State::Complete;
  boost::beast::error_code ec;
  parser_->put_eof(ec);
  if (!ec && parser_->is_done()) return State::Complete;
  return refuse(400, "The request was cut short.");
}

bool RequestReader::expects_continue() const {
  const auto& msg = parser_->get();
  const auto it = msg.find(beasthttp::field::expect);
  if (it == msg.end()) return false;
  const std::string_view v(it->value().data(), it->value().size());
  return ascii_iequals(trim(v), "100-continue");
}

// Empty when the head gives no Content-Length, as with a chunked body, so that an unknown length
// is not mistaken for zero.
std::optional<std::uint64_t> RequestReader::declared_length() const {
  auto length = parser_->content_length();
  if (!length) return std::nullopt;
  return static_cast<std::uint64_t>(*length);
}

std::uint64_t RequestReader::body_bytes() const {
  return parser_->get().body().size();
}

bool RequestReader::keep_alive() const {
  return parser_->get().keep_alive();
}

bool RequestReader::is_head_method() const {
  return parser_->get().method() == beasthttp::verb::head;
}

std::optional<httplib::Request> RequestReader::take(const std::string& remote_addr,
                                                    int remote_port) {
  auto msg = parser_->release();
  httplib::Request req;
  req.method = std::string(msg.method_string());
  req.version = msg.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  req.target = std::string(msg.target());
  const auto query_at = req.target.find('?');
  const std::string path_part = req.target.substr(0, query_at);
  // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
  // path. The false keeps "+" as a plus sign.
  req.path = httplib::detail::decode_url(path_part, false);
  // A %00 becomes a NUL only through decoding, so this check has to come after it.
  if (req.path.find('\0') != std::string::npos) {
    refusal_ = {400, "The request path holds a NUL character."};
    return std::nullopt;
  }
  if (query_at != std::string::npos)
    httplib::detail::parse_query_text(req.target.substr(query_at + 1), req.params);
  for (const auto& field : msg)
    req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  req.body = std::move(msg.body());
  // Form posts (the owner's pages) are read as parameters too, beside the address's.
  const auto type = req.get_header_value("Content-Type");
  if (ascii_iequals(trim(std::string_view(type).substr(0, type.find(';'))),
                    "application/x-www-form-urlencoded"))
    httplib::detail::parse_query_text(req.body, req.params);
  req.remote_addr = remote_addr;
  req.remote_port = remote_port;
  return req;
}

// For 1000 bytes, "bytes=0-99" gives 0 to 99, "bytes=990-2000" is clipped to 990 to 999, and
// "bytes=1000-" is Unsatisfiable. `out` is written only for Partial.
RangeAnswer single_range(std::string_view header, std::uint64_t size, ByteRange& out) {
  header = trim(header);
  if (header.size() < 6 || !ascii_iequals(header.substr(0, 6), "bytes=")) return RangeAnswer::Whole;
  const std::string_view ranges = trim(header.substr(6));
  // Several ranges (or overlapping ones) would multiply the answer: the whole body is sent.
  if (ranges.find(',') != std::string_view::npos) return RangeAnswer::Whole;
  const auto dash = ranges.find('-');
  if (dash == std::string_view::npos) return RangeAnswer::Whole;
  const std::string_view a = trim(ranges.substr(0, dash)), b = trim(ranges.substr(dash + 1));
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {
    // The last N bytes.
    if (!parse_u64(b, last) || last == 0)
      return b.empty() ? RangeAnswer::Whole : RangeAnswer::Unsatisfiable;
    if (size == 0) return RangeAnswer::Unsatisfiable;
    // For 1000 bytes, "-200" gives 800 to 999, while "-5000" asks for more than there is and gives
    // 0 to 999.
    out = {size > last ? size - last : 0, size - 1};
    return RangeAnswer::Partial;
  }
  if (!parse_u64(a, first)) return RangeAnswer::Whole;
  if (b.empty()) {
    // With an empty body, size - 1 would wrap around to a huge number; 0 is used instead, and the
    // test of `first` below then answers Unsatisfiable.
    last = size == 0 ? 0 : size - 1;
  } else {
    if (!parse_u64(b, last) || last < first) return RangeAnswer::Whole;
    if (last >= size) last = size == 0 ? 0 : size - 1;
  }
  if (first >= size) return RangeAnswer::Unsatisfiable;
  out = {first, last};
  return RangeAnswer::Partial;
}

// Moves the body out of `res`, which afterwards serves only for its headers; a Content-Range
// computed here is added to them.
WireAnswer shape_answer(const httplib::Request& req, httplib::Response& res) {
  WireAnswer out;
  out.status = res.status <= 0 ? 200 : res.status;
  out.body = std::move(res.body);
  if (req.method == "GET" && out.status == 200 && !res.has_header("Content-Range") &&
      req.has_header("Range")) {
    ByteRange range;
    const std::uint64_t size = out.body.size();
    switch (single_range(req.get_header_value("Range"), size, range)) {
      case RangeAnswer::Whole:
        break;
      case RangeAnswer::Partial:
        out.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(size));
        // `last` is inclusive, hence the + 1: the range 0 to 49 copies 50 bytes.
        out.body = out.body.substr(range.first, range.last - range.first + 1);
        break;
      case RangeAnswer::Unsatisfiable:
        out.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        out.body.clear();
        break;
    }
  }
  if (no_body_status(out.status)) {
    out.has_body = false;
    out.body.clear();
    return out;
  }
  out.content_length = out.body.size();
  // The length is taken before the body is dropped, so HEAD still announces the size of the body
  // it does not send.
  if (req.method == "HEAD") out.body.clear();
  return out;
}

}  // namespace pennix::http
