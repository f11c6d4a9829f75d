// The HTTP front's request reader: the input is cut into pieces (sizes taken from its first
// bytes) as a network would deliver them. Whatever arrives, the reader must end in a request or
// a refusal with a real status, never hold more than its bounds, and the answer shaped for a
// request must keep its range inside the body.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "http/request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  pennix::http::RequestLimits limits;
  limits.max_head_bytes = 2048;
  limits.max_fields = 16;
  limits.max_body_bytes = 4096;
  pennix::http::RequestReader reader(limits);
  boost::beast::flat_buffer buffer;
  using State = pennix::http::RequestReader::State;
  State state = State::NeedMore;
  for (std::size_t at = 0; at < input.size() && state != State::Refused && state != State::Complete;
       at += piece) {
    const auto part = input.substr(at, piece);
    auto room = buffer.prepare(part.size());
    std::memcpy(room.data(), part.data(), part.size());
    buffer.commit(part.size());
    do state = reader.feed(buffer);
    while (state == State::HeadReady);
    if (reader.body_bytes() > limits.max_body_bytes) std::abort();
  }
  if (state == State::NeedMore && reader.head_started()) state = reader.end_of_input();
  if (state == State::Refused) {
    const int status = reader.refusal().status;
    if (status < 400 || status > 599 || reader.refusal().message.empty()) std::abort();
    return 0;
  }
  if (state != State::Complete) return 0;
  auto req = reader.take("127.0.0.1", 1);
  if (!req) return 0;
  if (req->path.empty() || req->body.size() > limits.max_body_bytes) std::abort();
  httplib::Response res;
  res.status = 200;
  res.body = req->body;
  const std::size_t whole = res.body.size();
  const auto answer = pennix::http::shape_answer(*req, res);
  if (answer.body.size() > whole) std::abort();
  if (answer.status == 206 && answer.body.empty()) std::abort();
  return 0;
}
