// A WAVE file of CD audio (44.1 kHz, 16-bit stereo PCM) around the given sample bytes, for tests that put
// audio tracks into projects.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string CdAudioWave(const std::string& samples) {
  std::string w = "RIFF";
  const auto le = [&w](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) w += char((v >> (8 * i)) & 0xFF);
  };
  const auto bytes = uint32_t(samples.size());
  le(36 + bytes, 4);
  w += "WAVEfmt ";
  le(16, 4);
  le(1, 2);
  le(2, 2);
  le(44100, 4);
  le(44100 * 4, 4);
  le(4, 2);
  le(16, 2);
  w += "data";
  le(bytes, 4);
  return w + samples;
}

}  // namespace testsupport
