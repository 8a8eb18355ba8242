// A video file as the Video CD plug-in sees it: its kind (type numbers below), picture size, frame count
// and rate, bit rate and audio, read through FFmpeg's demuxers and decoders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace video {

// Kinds of video files.
enum VideoType : int {
  kNotVideo = 0,
  kMpeg1 = 1,      // MPEG-1 program stream outside the Video CD's limits or packs
  kMpeg2 = 2,      // MPEG-2 program stream outside the Super Video CD's limits
  kSvcd = 3,       // Super Video CD stream: MPEG-2 480 or 352 wide, MP2 at 44.1 kHz, 2324-byte packs
  kDvd = 4,        // MPEG-2 at a DVD picture size
  kAvi = 5,        // AVI file
  kVideoCd = 6,    // Video CD stream: MPEG-1 352x288@25 or 352x240@29.97 (or 23.976), its video within
                   // 1.152 Mbit/s, stereo MP2 at 44.1 kHz, 2324-byte packs multiplexed at 75 a second
  kXvcd = 7,       // MPEG-1 in 2324-byte packs at the Video CD's sizes with a higher rate or other audio
                   // (multiplexed at most at 150 packs a second)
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
  uint32_t videoBitRate = 0;   // bit/s the video stream really carries (an MPEG program stream's, counted
                               // over its packets); 0 when not measured
  uint32_t videoPeakRate = 0;  // the lowest rate (bit/s) at which a decoder's buffer of the disc's size (a
                               // Super Video CD's for MPEG-2, else a Video CD's)
                               // receives each picture of that stream before its decoding time, over every
                               // stretch of the video; 0 when not measured, UINT32_MAX when no rate does
  uint32_t audioRate = 0;      // Hz; 0 without audio
  int audioKind = kNoAudio;
  int audioChannels = 0;
  uint32_t audioBitRate = 0;   // bit/s; 0 when not known
  bool damaged = false;        // an MPEG program stream cut short or overwritten in places
  bool pictureTooLarge = false;  // refused: its picture is above the readers' bound (kMaxPicturePixels)
  uint64_t muxRate = 0;        // an MPEG program stream's multiplex rate (its pack headers' highest), bit/s
  uint32_t flags = 0;          // kInterlaced, kBottomFieldFirst
  double seconds = 0;
};

// False for a file that cannot be opened or holds no video stream (info.type stays kNotVideo). An MPEG
// program stream is read whole (in large reads); progress(fraction) answering false stops that, and the
// result is false with *cancelled set. With opened (a regular file its caller opened and checked) that file
// is read, from its start, and path only names it.
bool GetVideoInfo(const std::string& path, VideoInfo& info, const std::function<bool(double)>& progress = {},
                  bool* cancelled = nullptr, int opened = -1);

// Whether the picture size and rate are a Video CD's (PAL 352x288@25, NTSC 352x240@29.97, 30 or 23.976).
bool IsVideoCdPicture(int width, int height, double fps);
// Whether the audio is the disc's: MPEG-1 Layer II at 44.1 kHz; on a Video CD two channels at most
// 224 kbit/s (the single rate's share beside the video), on a Super Video CD one or two channels at most
// 384 kbit/s. An unknown bit rate passes.
bool IsDiscAudio(int audioKind, uint32_t rate, int channels, uint32_t bitRate, bool superVcd);

// How the MPEG-1 video of a program stream at a Video CD's picture fits a Video CD by the rate it really
// runs at (not the rate its sequence header names): at the single rate (1.152 Mbit/s), only at the double
// rate, or not at all (another picture or codec, or faster still). The rate is the peak rate, so a stream
// fits a rate only when a player's buffer holds it over every stretch; without one measured, the average
// decides; with neither, it counts as single.
enum class VideoCdRate { kNone, kSingle, kDouble };
VideoCdRate GetVideoCdRate(const VideoInfo& info);

// The peak rate of pictures of these sizes (bytes, in decoding order, one each 1/fps seconds) through a
// buffer of bufferBits: the lowest rate at which, for every run of pictures, their bits are at most what
// the buffer holds when the first is decoded plus what arrives until the last is. 0 without pictures or
// rate; UINT32_MAX when a picture is larger than the buffer or no rate below it does.
uint32_t PeakRate(const std::vector<uint32_t>& pictureBytes, double fps, double bufferBits);
// A Video CD decoder's buffer: 40 KiB; a Super Video CD decoder's: 224 KiB.
inline constexpr uint32_t kVideoCdBufferBits = 327680;
inline constexpr uint32_t kSuperVideoCdBufferBits = 1835008;
// Whether MPEG-2 video fits a Super Video CD by the same measure: its peak rate through a Super Video CD
// player's buffer (224 KiB) within the format's video rate and beside its audio; without a measure, the
// whole file's rate.
bool FitsSuperVideoCdRate(const VideoInfo& info);
// 480 or 352 wide, 576/480 lines, or 288/240 at 352 wide, at 25 or 29.97 frames a second.
bool IsSuperVideoCdPicture(int width, int height, double fps);

}  // namespace video
