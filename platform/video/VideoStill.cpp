#include "VideoStill.h"

#include <algorithm>
#include <cmath>

#include "FfmpegSupport.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace video {

namespace {

// Packets read at most for one still, so a damaged or endless stream cannot hold the reader.
constexpr int kMaxPackets = 4000;
constexpr double kStillSeconds = 1.0;

struct StillScaler {
  SwsContext* context = nullptr;
  ~StillScaler() { sws_freeContext(context); }
};

// Decodes frames from the current read position until one reaches target (stream time base); frame
// keeps the last one decoded. False when none decoded.
bool DecodeUntil(AVFormatContext* fmt, int stream, AVCodecContext* decoder, int64_t target, AVFrame* frame,
                 Deadline deadline) {
  Packet packet;
  Frame decoded;
  bool have = false;
  bool draining = false;
  for (int read = 0; read < kMaxPackets;) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!draining) {
      const int status = av_read_frame(fmt, packet.packet);
      if (status < 0) {
        draining = true;
        avcodec_send_packet(decoder, nullptr);
      } else {
        ++read;
        const bool ours = packet.packet->stream_index == stream;
        if (ours) avcodec_send_packet(decoder, packet.packet);
        av_packet_unref(packet.packet);
        if (!ours) continue;
      }
    }
    int status;
    while ((status = avcodec_receive_frame(decoder, decoded.frame)) == 0) {
      av_frame_unref(frame);
      av_frame_move_ref(frame, decoded.frame);
      have = true;
      const int64_t at = frame->best_effort_timestamp;
      if (at != AV_NOPTS_VALUE && at >= target) return true;
    }
    if (draining) return have;  // AVERROR_EOF or a decoder failure: what was decoded stands
  }
  return have;
}

}  // namespace

bool ReadVideoStill(const std::string& path, int maxSide, Still& still, Deadline deadline) {
  still = Still();
  if (maxSide <= 0) return false;
  InputFile in;
  if (!in.Open(path, deadline)) return false;
  AVFormatContext* fmt = in.context;
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v < 0) return false;
  AVStream* stream = fmt->streams[v];
  if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
  // The size the stream declares is checked before decoding; the decoder refuses larger pictures on its own
  // (a stream may change its size midway).
  const AVCodecParameters* par = stream->codecpar;
  if ((par->width != 0 || par->height != 0) && !PictureSizeAllowed(par->width, par->height)) return false;
  CodecContext decoder;
  int error = 0;
  if (!OpenDecoder(stream, decoder.context, error)) return false;

  double seconds = kStillSeconds;
  if (fmt->duration > 0) seconds = std::min(seconds, double(fmt->duration) / AV_TIME_BASE / 2);
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const int64_t target =
      start + av_rescale_q(int64_t(seconds * AV_TIME_BASE), AVRational{1, AV_TIME_BASE}, stream->time_base);
  if (seconds > 0 && av_seek_frame(fmt, v, target, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(decoder.context);

  Frame frame;
  if (!DecodeUntil(fmt, v, decoder.context, target, frame.frame, deadline)) return false;
  const AVFrame* f = frame.frame;
  if (!PictureSizeAllowed(f->width, f->height)) return false;

  // The display shape: the frame's sample aspect, else the stream's.
  AVRational aspect = f->sample_aspect_ratio;
  if (aspect.num <= 0 || aspect.den <= 0) aspect = stream->sample_aspect_ratio;
  double shownWidth = f->width;
  if (aspect.num > 0 && aspect.den > 0) shownWidth = f->width * av_q2d(aspect);
  const double scale = std::min(maxSide / shownWidth, double(maxSide) / f->height);
  const int width = std::clamp(int(std::lround(shownWidth * scale)), 1, maxSide);
  const int height = std::clamp(int(std::lround(f->height * scale)), 1, maxSide);

  StillScaler scaler;
  scaler.context = sws_getContext(f->width, f->height, AVPixelFormat(f->format), width, height, AV_PIX_FMT_RGB24,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler.context) return false;
  const int stride = FFALIGN(width * 3, 64);
  std::vector<uint8_t> rgb(size_t(stride) * size_t(height) + 64);
  uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  if (sws_scale(scaler.context, f->data, f->linesize, 0, f->height, planes, strides) != height) return false;
  still.width = width;
  still.height = height;
  still.stride = stride;
  still.rgb = std::move(rgb);
  return true;
}

}  // namespace video
