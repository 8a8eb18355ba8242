#include "VideoFile.h"

#include <cmath>

#include "FfmpegSupport.h"
#include "PackLayout.h"

namespace video {

namespace {

bool Near(double a, double b) { return std::fabs(a - b) < 0.01; }

}  // namespace

bool IsVideoCdPicture(int w, int h, double fps) {
  return w == 352 && ((h == 288 && Near(fps, 25)) || (h == 240 && (Near(fps, 30000.0 / 1001) || Near(fps, 30))));
}

bool IsSuperVideoCdPicture(int w, int h, double fps) {
  const bool pal = (h == 576 || (w == 352 && h == 288)) && Near(fps, 25);
  const bool ntsc = (h == 480 || (w == 352 && h == 240)) && (Near(fps, 30000.0 / 1001) || Near(fps, 30));
  return (w == 480 || w == 352) && (pal || ntsc);
}

bool GetVideoInfo(const std::string& path, VideoInfo& info) {
  info = VideoInfo();
  InputFile in;
  if (!in.Open(path)) return false;
  AVFormatContext* fmt = in.context;
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v < 0) return false;
  const AVStream* vs = fmt->streams[v];
  const AVCodecParameters* vp = vs->codecpar;
  if (vs->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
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
  }
  const bool programStream = std::string(fmt->iformat->name).find("mpeg") == 0 &&
                             std::string(fmt->iformat->name) != "mpegts";
  const bool vcdAudio = info.audioKind == kMpegAudio && info.audioRate == 44100;
  const uint32_t videoRate = vp->bit_rate > 0 ? uint32_t(vp->bit_rate) : info.bitRate;
  // A disc's sector takes one pack: a stream multiplexed otherwise is no Video CD stream, whatever it holds.
  const bool discPacks = programStream && EveryPackIs(path, kVideoCdPackBytes);
  if (programStream && vp->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
    if (!discPacks)
      info.type = kMpeg1;
    else if (IsVideoCdPicture(info.width, info.height, info.framesPerSecond) && vcdAudio)
      info.type = videoRate <= 1151929 ? kVideoCd : kXvcd;
    else if (IsVideoCdPicture(info.width, info.height, info.framesPerSecond))
      info.type = kXvcd;
    else
      info.type = kMpeg1;
  } else if (programStream && vp->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
    if (discPacks && IsSuperVideoCdPicture(info.width, info.height, info.framesPerSecond) && vcdAudio &&
        videoRate <= 2600000)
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
