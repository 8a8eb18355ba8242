// Small owners of FFmpeg's objects, shared by the analysis and the conversion.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace video {

// An opened input with its stream information; regular files only, so a FIFO or device named as a
// video is refused rather than read. maxPixels (when not 0) bounds the pictures the stream information's
// decoders take.
struct InputFile {
  AVFormatContext* context = nullptr;
  bool Open(const std::string& path, int64_t maxPixels = 0);
  ~InputFile();
};

struct CodecContext {
  AVCodecContext* context = nullptr;
  ~CodecContext() { avcodec_free_context(&context); }
};

struct Frame {
  AVFrame* frame = av_frame_alloc();
  ~Frame() { av_frame_free(&frame); }
};

struct Packet {
  AVPacket* packet = av_packet_alloc();
  ~Packet() { av_packet_free(&packet); }
};

// FFmpeg's text of an error code.
std::string ErrorText(int code);

}  // namespace video
