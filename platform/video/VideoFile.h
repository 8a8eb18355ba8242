// A video file as the Video CD plug-in sees it: its kind (type numbers below), picture size, frame count
// and rate, bit rate and audio, read through FFmpeg's demuxers and decoders.
#pragma once

#include <cstdint>
#include <string>

namespace video {

// Kinds of video files.
enum VideoType : int {
  kNotVideo = 0,
  kMpeg1 = 1,      // MPEG-1 program stream outside the Video CD's limits or packs
  kMpeg2 = 2,      // MPEG-2 program stream outside the Super Video CD's limits
  kSvcd = 3,       // Super Video CD stream: MPEG-2 480 or 352 wide, MP2 at 44.1 kHz, 2324-byte packs
  kDvd = 4,        // MPEG-2 at a DVD picture size
  kAvi = 5,        // AVI file
  kVideoCd = 6,    // Video CD stream: MPEG-1 352x288@25 or 352x240@29.97, about 1150 kbit/s, MP2 44.1 kHz,
                   // 2324-byte packs
  kXvcd = 7,       // MPEG-1 in 2324-byte packs at the Video CD's sizes with a higher rate or other audio
  kOtherVideo = 8, // any other file with a video stream
};

// Audio kinds.
// kMpegAudio is MPEG-1 Layer II, the only audio a Video CD takes.
enum AudioKind : int { kNoAudio = 0, kMpegAudio = 1, kOtherAudio = 2 };

enum : uint32_t { kInterlaced = 0x100, kBottomFieldFirst = 0x200 };

struct VideoInfo {
  int type = kNotVideo;
  uint32_t frames = 0;
  double framesPerSecond = 0;
  int width = 0, height = 0;
  uint32_t bitRate = 0;        // bit/s of the whole file
  uint32_t audioRate = 0;      // Hz; 0 without audio
  int audioKind = kNoAudio;
  uint32_t flags = 0;          // kInterlaced, kBottomFieldFirst
  double seconds = 0;
};

// False for a file that cannot be opened or holds no video stream (info.type stays kNotVideo).
bool GetVideoInfo(const std::string& path, VideoInfo& info);

// Whether the picture size and rate are a Video CD's (PAL 352x288@25, NTSC 352x240@29.97).
bool IsVideoCdPicture(int width, int height, double fps);
// 480 or 352 wide, 576/480 lines, or 288/240 at 352 wide, at 25 or 29.97 frames a second.
bool IsSuperVideoCdPicture(int width, int height, double fps);

}  // namespace video
