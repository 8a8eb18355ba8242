// Still pictures as MPEG-1 system streams cut to Mode 2 Form 2 pieces: the reader takes the first access
// unit of a video elementary stream, the muxer wraps it into 2324-byte sectors (pack header, system header,
// video packets of stream 0xE1 with PTS and DTS, padding and the end code).
#pragma once

#include <cstdint>
#include <string>

namespace xtra {

inline constexpr size_t kForm2Bytes = 2324;

// The first access unit of an MPEG video elementary stream and its sequence header's values.
class CMpegVideoReader {
 public:
  // Reads from bytes; false when the stream holds no complete access unit (count 0).
  bool Read(const std::string& bytes);

  const std::string& AccessUnit() const { return unit_; }  // with the even-count pad, without the end code
  int horizontalSize = 0;
  int verticalSize = 0;
  int aspectRatio = 0;
  int frameRateCode = 0;
  uint32_t bitRate = 0;  // units of 400 bit/s
  int vbvBufferSize = 0;

 private:
  std::string unit_;
};

// Frame period in 90 kHz ticks of an MPEG frame rate code (0 for codes without a rate).
double FramePeriodTicks(int frameRateCode);

// Multiplexes one still (the access unit; the end code is appended) into whole 2324-byte sectors.
std::string MuxStill(const std::string& accessUnit, int frameRateCode);

// The decoding time stamp of a still of n bytes whose first sector has clock reference scr.
uint64_t StillDts(uint64_t scr, size_t n);

}  // namespace xtra
