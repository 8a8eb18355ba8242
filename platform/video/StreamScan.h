// One pass over an MPEG program stream in large reads: whether it is cut into whole Video CD packs, how
// many bytes its video stream carries and each of its pictures (so its real rate can be measured, whatever
// its sequence header claims), and whether its structure is broken (a cut end, or bytes that are no pack
// or packet).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace video {

struct StreamScan {
  bool discPacks = false;      // every pack is a whole 2324-byte pack
  uint64_t videoBytes = 0;     // payload of the video stream's packets
  // Bytes of each picture in decoding order, the sequence and group headers before it included.
  std::vector<uint32_t> pictureBytes;
  uint64_t damagedBytes = 0;   // bytes that were no pack or packet, skipped to the next pack
  bool truncated = false;      // the last pack or packet runs past the end of the file
  uint64_t muxRate = 0;        // the highest multiplex rate its pack headers name, bit/s
  uint32_t damagedAudioFrames = 0;  // places in the audio where an MPEG audio frame header belongs and none is
  // The video played through a player's buffer as the multiplex delivers it (DecoderBuffer.h).
  uint32_t latePictures = 0;   // pictures that arrive after their decoding time
  double latestPicture = 0;    // how late the latest of them is, seconds
  int64_t firstLatePicture = -1, lastLatePicture = -1;  // the first and last of them, in decoding order from 0
  uint64_t mostVideoHeld = 0;  // the most bytes of video the buffer holds
  int64_t mostHeldBefore = -1;  // the picture it holds them before, in decoding order from 0 (-1: none)
  uint32_t declaredVideoBuffer = 0;  // the video buffer bound its system header names, bytes (0: none)
  bool Damaged() const { return truncated || damagedBytes > 0 || damagedAudioFrames > 0; }
  // Whether its own multiplex plays in a player whose video buffer holds bufferBytes, its system header
  // declaring at most declaredBytes.
  bool PlaysIn(uint64_t bufferBytes, uint64_t declaredBytes) const {
    return latePictures == 0 && mostVideoHeld <= bufferBytes && declaredVideoBuffer <= declaredBytes;
  }
};

enum class ScanResult { kDone, kUnreadable, kCancelled };

// videoStreamId: the stream id of the video's packets (0xE0 to 0xEF); another value counts every video
// stream. progress(fraction of the file read) answers false to stop. With opened (a file its caller opened and
// checked) that file is read, from its start, and path is not opened.
ScanResult ScanProgramStream(const std::string& path, int videoStreamId, StreamScan& scan,
                             const std::function<bool(double)>& progress = {}, int opened = -1);

// The size of the scan's reads.
inline constexpr size_t kScanReadBytes = 2324 * 452;  // about 1 MiB, whole Video CD packs

}  // namespace video
