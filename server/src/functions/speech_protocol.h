// The conversation between the backend and a speech worker over one stream socket: frames of a
// 4-byte little-endian length followed by that many bytes.
//
//   backend → worker   a JSON header {"words": [...], "fault": "..."} then the samples (16 kHz
//                      mono, 16-bit little endian) as a second frame
//   worker → backend   a JSON answer {"transcript": "..."} or {"error": "..."}
//
// "fault" exists for the tests: a worker started with PENNIX_SPEECH_TEST_FAULTS=1 crashes
// ("crash") or stops answering ("hang") on request; any other worker ignores it.
#pragma once

#include <cstdint>
#include <string>

namespace pennix::functions::speech_protocol {

constexpr uint32_t kMaxFrame = 64u * 1024u * 1024u;

// The 4 bytes in front of a frame of `n` bytes.
inline std::string frame_prefix(size_t n) {
  return {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
          static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
}

// The length that 4 prefix bytes announce.
inline uint32_t frame_length(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace pennix::functions::speech_protocol
