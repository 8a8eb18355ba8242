#include "VideoFile.h"

#include <algorithm>
#include <cmath>

#include "FfmpegSupport.h"
#include "PackLayout.h"
#include "DecoderBuffer.h"
#include "StreamScan.h"

namespace video {

namespace {

bool Near(double a, double b) { return std::fabs(a - b) < 0.01; }

// A Video CD's video rate.
constexpr double kSingleVideoRate = 1151929.1;
constexpr uint32_t kMostVcdAudioRate = 224000;
constexpr uint64_t kVideoCdMuxRate = 1411200;  // 75 sectors of 2352 bytes a second
constexpr uint32_t kMostSvcdAudioRate = 384000;

// The highest rates of a Super Video CD: its video stream's, and its multiplex's payload (video and audio).
constexpr double kSuperVideoCdVideoRate = 2600000;
constexpr double kSuperVideoCdStreamsRate = 2778000;

// By the peak rate where it was measured (through the buffer of the format), else by the whole length's
// average (which a full buffer eases at the start).
bool FitsRate(const VideoInfo& v, double rate, double bufferBits) {
  if (v.videoPeakRate) return v.videoPeakRate <= rate;
  const double seconds = v.frames && v.framesPerSecond > 0 ? v.frames / v.framesPerSecond : v.seconds;
  return seconds <= 0 || double(v.videoBitRate) * seconds <= rate * seconds + bufferBits;
}

// Whether every run of pictures i..j fits: bits(i..j) <= buffer + rate * (t(j) - t(i)). One pass keeps the
// lowest bits(0..i-1) - rate * t(i) seen so far.
bool FitsBuffer(const std::vector<uint32_t>& pictureBytes, double fps, double rate, double bufferBits) {
  double total = 0, lowest = 0;
  for (size_t j = 0; j < pictureBytes.size(); ++j) {
    const double arrived = rate * double(j) / fps;
    lowest = j == 0 ? -arrived : std::min(lowest, total - arrived);
    total += 8.0 * pictureBytes[j];
    if (total - arrived - lowest > bufferBits) return false;
  }
  return true;
}

// A transport stream's video read packet by packet through its demuxer, which hands out one whole picture
// each (its sequence and group headers with it): the same measure a program stream's scan takes. A video
// packet the demuxer reports corrupt counts as damage.
ScanResult ScanVideoPackets(AVFormatContext* fmt, int videoIndex, StreamScan& scan,
                            const std::function<bool(double)>& progress) {
  const int64_t size = fmt->pb ? avio_size(fmt->pb) : 0;
  // From the first byte again: finding the stream information read ahead.
  if (av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE) < 0) return ScanResult::kUnreadable;
  Packet p;
  int64_t lastReport = 0;
  int r = 0;
  while ((r = av_read_frame(fmt, p.packet)) >= 0) {
    if (p.packet->stream_index == videoIndex) {
      scan.videoBytes += uint64_t(p.packet->size);
      scan.pictureBytes.push_back(uint32_t(p.packet->size));
      if (p.packet->flags & AV_PKT_FLAG_CORRUPT) ++scan.damagedBytes;
    }
    av_packet_unref(p.packet);
    const int64_t at = fmt->pb ? avio_tell(fmt->pb) : 0;
    if (progress && size > 0 && at - lastReport >= int64_t(kScanReadBytes)) {
      lastReport = at;
      if (!progress(std::min(1.0, double(at) / double(size)))) return ScanResult::kCancelled;
    }
  }
  return r == AVERROR_EOF ? ScanResult::kDone : ScanResult::kUnreadable;
}

}  // namespace

uint32_t PeakRate(const std::vector<uint32_t>& pictureBytes, double fps, double bufferBits) {
  if (pictureBytes.empty() || !(fps > 0)) return 0;
  double total = 0;
  for (uint32_t bytes : pictureBytes) {
    if (8.0 * bytes > bufferBits) return UINT32_MAX;
    total += 8.0 * bytes;
  }
  // All the bits within one picture's time always fit; halve the range to a bit per second.
  double low = 0, high = total * fps;
  while (high - low > 1) {
    const double middle = (low + high) / 2;
    (FitsBuffer(pictureBytes, fps, middle, bufferBits) ? high : low) = middle;
  }
  return high >= UINT32_MAX ? UINT32_MAX : uint32_t(std::ceil(high));
}

bool IsVideoCdPicture(int w, int h, double fps) {
  return w == 352 && ((h == 288 && Near(fps, 25)) ||
                      (h == 240 && (Near(fps, 30000.0 / 1001) || Near(fps, 30) || Near(fps, 24000.0 / 1001))));
}

bool IsDiscAudio(int kind, uint32_t rate, int channels, uint32_t bitRate, bool superVcd) {
  if (kind != kMpegAudio || rate != 44100) return false;
  if (superVcd) return (channels == 1 || channels == 2) && bitRate <= kMostSvcdAudioRate;
  return channels == 2 && bitRate <= kMostVcdAudioRate;
}

VideoCdRate GetVideoCdRate(const VideoInfo& v) {
  if (v.type == kVideoCd) return VideoCdRate::kSingle;  // measured so by the analysis
  if ((v.type != kMpeg1 && v.type != kVideoCd && v.type != kXvcd) || !IsVideoCdPicture(v.width, v.height, v.framesPerSecond))
    return VideoCdRate::kNone;
  if (v.videoBitRate == 0 || FitsRate(v, kSingleVideoRate, kVideoCdBufferBits)) return VideoCdRate::kSingle;
  return FitsRate(v, 2 * kSingleVideoRate, kVideoCdBufferBits) ? VideoCdRate::kDouble : VideoCdRate::kNone;
}

bool FitsSuperVideoCdRate(const VideoInfo& v) {
  if (v.videoBitRate == 0) return v.bitRate <= kSuperVideoCdStreamsRate;  // not measured: the whole file's rate
  // The audio beside it: the source's when the disc takes it, else the converted audio's.
  const bool discAudio = IsDiscAudio(v.audioKind, v.audioRate, v.audioChannels, v.audioBitRate, true);
  const double audio = discAudio && v.audioBitRate ? v.audioBitRate : kMostVcdAudioRate;
  return FitsRate(v, std::min(kSuperVideoCdVideoRate, kSuperVideoCdStreamsRate - audio), kSuperVideoCdBufferBits);
}

bool IsSuperVideoCdPicture(int w, int h, double fps) {
  const bool pal = (h == 576 || (w == 352 && h == 288)) && Near(fps, 25);
  const bool ntsc = (h == 480 || (w == 352 && h == 240)) && (Near(fps, 30000.0 / 1001) || Near(fps, 30));
  return (w == 480 || w == 352) && (pal || ntsc);
}

bool GetVideoInfo(const std::string& path, VideoInfo& info, const std::function<bool(double)>& progress,
                  bool* cancelled, int openedFd) {
  info = VideoInfo();
  if (cancelled) *cancelled = false;
  InputFile in;
  const bool opened = in.Open(path, Deadline::max(), openedFd);
  info.pictureTooLarge = in.pictureAboveBound;
  if (!opened) return false;
  AVFormatContext* fmt = in.context;
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v < 0) return false;
  const AVStream* vs = fmt->streams[v];
  const AVCodecParameters* vp = vs->codecpar;
  if (vs->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
  // Pictures above the readers' bound are refused before anything is decoded (their size is declared; a
  // stream whose decoder refused its size reads as of no size).
  if (!PictureSizeAllowed(vp->width, vp->height)) {
    info.pictureTooLarge = in.pictureAboveBound || (vp->width > 0 && vp->height > 0);
    return false;
  }
  info.width = vp->width;
  info.height = vp->height;
  const AVRational rate = vs->avg_frame_rate.num ? vs->avg_frame_rate : vs->r_frame_rate;
  info.framesPerSecond = rate.den ? av_q2d(rate) : 0;
  info.seconds = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0;
  info.frames = vs->nb_frames > 0 ? uint32_t(vs->nb_frames) : uint32_t(std::lround(info.seconds * info.framesPerSecond));
  info.bitRate = fmt->bit_rate > 0 ? uint32_t(fmt->bit_rate) : 0;
  if (vp->field_order == AV_FIELD_TT || vp->field_order == AV_FIELD_TB) info.flags |= kInterlaced;
  if (vp->field_order == AV_FIELD_BB || vp->field_order == AV_FIELD_BT) info.flags |= kInterlaced | kBottomFieldFirst;

  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
  if (a >= 0) {
    const AVCodecParameters* ap = fmt->streams[a]->codecpar;
    info.audioRate = uint32_t(ap->sample_rate);
    info.audioKind = ap->codec_id == AV_CODEC_ID_MP2 ? kMpegAudio : kOtherAudio;
    info.audioChannels = ap->ch_layout.nb_channels;
    info.audioBitRate = ap->bit_rate > 0 ? uint32_t(ap->bit_rate) : 0;
  }
  const bool transportStream = std::string(fmt->iformat->name) == "mpegts";
  const bool programStream = std::string(fmt->iformat->name).find("mpeg") == 0 && !transportStream;
  const bool mpegVideo = vp->codec_id == AV_CODEC_ID_MPEG1VIDEO || vp->codec_id == AV_CODEC_ID_MPEG2VIDEO;
  // A transport stream of MPEG video is measured as a program stream is (it is multiplexed anew in any case).
  const bool scanned = programStream || (transportStream && mpegVideo);
  const bool vcdAudio = IsDiscAudio(info.audioKind, info.audioRate, info.audioChannels, info.audioBitRate, false);
  const bool svcdAudio = IsDiscAudio(info.audioKind, info.audioRate, info.audioChannels, info.audioBitRate, true);
  // A program stream is read whole: its packs, its damage, and the rate its video really runs at.
  StreamScan scan;
  if (scanned) {
    const ScanResult r =
        programStream ? ScanProgramStream(path, vs->id, scan, progress, openedFd)
                      : ScanVideoPackets(fmt, v, scan, progress);
    if (r == ScanResult::kCancelled) {
      if (cancelled) *cancelled = true;
      info = VideoInfo();
      return false;
    }
    const double seconds = info.frames && info.framesPerSecond > 0 ? info.frames / info.framesPerSecond : info.seconds;
    if (r == ScanResult::kDone && seconds > 0) {
      info.videoBitRate = uint32_t(std::min(double(scan.videoBytes) * 8 / seconds, 4e9));
      // Through the buffer of the disc its video is for: MPEG-2 a Super Video CD's, else a Video CD's.
      const bool mpeg2 = vp->codec_id == AV_CODEC_ID_MPEG2VIDEO;
      info.videoPeakRate =
          PeakRate(scan.pictureBytes, info.framesPerSecond, mpeg2 ? kSuperVideoCdBufferBits : kVideoCdBufferBits);
    }
    info.damaged = scan.Damaged();
    info.muxRate = scan.muxRate;
  }
  // A Super Video CD's MPEG-2 names its highest rate in its sequence header.
  const uint32_t headerRate = vp->bit_rate > 0 ? uint32_t(vp->bit_rate) : info.bitRate;
  // A disc's sector takes one pack: a stream multiplexed otherwise is no Video CD stream, whatever it holds;
  // nor is one whose own multiplex a player's buffer cannot play (pictures late, or more than it holds).
  const bool discPacks = scan.discPacks;
  const bool mpeg1Plays = scan.PlaysIn(kVideoCdStdBytes, kVideoCdDeclaredBytes),
             mpeg2Plays = scan.PlaysIn(kSuperVideoCdStdBytes, kSuperVideoCdDeclaredBytes);
  if (scanned && vp->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
    info.type = kMpeg1;
    const bool vcdPicture = IsVideoCdPicture(info.width, info.height, info.framesPerSecond);
    // Its packs must also come at most as fast as the disc delivers them (75 or 150 sectors a second).
    if (discPacks && mpeg1Plays && vcdPicture && info.muxRate <= 2 * kVideoCdMuxRate)
      info.type = vcdAudio && GetVideoCdRate(info) == VideoCdRate::kSingle && info.muxRate <= kVideoCdMuxRate ? kVideoCd
                                                                                                             : kXvcd;
  } else if (scanned && vp->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
    if (discPacks && mpeg2Plays && IsSuperVideoCdPicture(info.width, info.height, info.framesPerSecond) &&
        svcdAudio && headerRate <= kSuperVideoCdVideoRate)
      info.type = kSvcd;
    else if (info.width == 720 && (info.height == 576 || info.height == 480))
      info.type = kDvd;
    else
      info.type = kMpeg2;
  } else if (std::string(fmt->iformat->name) == "avi") {
    info.type = kAvi;
  } else {
    info.type = kOtherVideo;
  }
  return true;
}

}  // namespace video
