// Decoding of recordings (webm/opus, ogg/opus, mp4/aac, mp3, wav) to 16 kHz mono 16-bit PCM with
// ffmpeg, run with a fixed argument vector on a private temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pennix::functions {

constexpr int kSampleRate = 16000;

struct DecodedAudio {
  bool ok = false;
  std::string error;             // why decoding failed (no audio content in it)
  std::vector<int16_t> samples;  // 16 kHz mono
  bool too_long = false;         // longer than max_seconds
  double seconds() const { return static_cast<double>(samples.size()) / kSampleRate; }
};

// Decodes `data`. Decoding stops a little after `max_seconds`; a longer recording comes back
// with too_long set. `ffmpeg` is the decoder's path (PENNIX_FFMPEG, default /usr/bin/ffmpeg).
DecodedAudio decode_to_pcm16k(std::string_view data, double max_seconds, const std::string& ffmpeg);

}  // namespace pennix::functions
