// Decoding of recordings (webm/opus, ogg/opus, mp4/aac, mp3, wav) to 16 kHz mono 16-bit PCM with
// ffmpeg, run with a fixed argument vector on a private temporary file.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// The containers ffmpeg may read a recording as (its -format_whitelist): what the recorders
// send (webm, ogg, mp4 from the web view, wav, mp3) and a few plain audio files.
extern const char* const kRecordingFormats;
// ffmpeg's whole environment, and its resource limits.
std::vector<std::string> decoder_environment();
std::vector<std::pair<int, rlimit>> decoder_limits();

// Decodes `data` with ffmpeg confined (util::start_confined: the environment and limits above,
// no descriptor of the backend, an unprivileged account when the backend is root) and allowed
// to read only the recording's file. Decoding stops a little after `max_seconds`; a longer
// recording comes back with too_long set. `ffmpeg` is the decoder's path (PENNIX_FFMPEG,
// default /usr/bin/ffmpeg).
DecodedAudio decode_to_pcm16k(std::string_view data, double max_seconds, const std::string& ffmpeg);

}  // namespace pennix::functions
