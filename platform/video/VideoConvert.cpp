#include "VideoConvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "FfmpegSupport.h"
#include "DecoderBuffer.h"
#include "FilePlace.h"
#include "OutputFile.h"
#include "VideoFile.h"

namespace video {

namespace {

constexpr int kAudioRate = 44100;
constexpr int kAudioBitRate = 224000;
constexpr int64_t kPreloadMicroseconds = 440000;
// What the multiplexer keeps free of the player's video buffer: its model of the buffer is FFmpeg's (it
// adds 6 KiB to the decoder's buffer it is told of) and the buffer's real filling differs from it by a packet's
// headers here and there.
constexpr uint32_t kMultiplexSlackBytes = 1024;
constexpr uint32_t kMultiplexerAddsBytes = 6 * 1024;
// Refusals one after the other of a decoder asked for its pictures before it counts as having none left.
constexpr int kMostRefusalsInARow = 64;
// Seconds of audio missing before silence takes their place (less than an MP2 frame is jitter).
constexpr double kLargestAudioGap = 0.03;
// FFmpeg's time base of stream start times (its own macro is a C compound literal).
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// The multiplexer writes through the descriptor that made the temporary file: the file is never opened again
// by its name, which someone else could have put a link in the place of meanwhile.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const uint8_t*;
#else
using WrittenBytes = uint8_t*;
#endif

int WriteToFd(void* opaque, WrittenBytes data, int size) {
  const int fd = *static_cast<int*>(opaque);
  for (int done = 0; done < size;) {
    const ssize_t k = ::write(fd, data + done, size_t(size - done));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return AVERROR(errno ? errno : EIO);
    done += int(k);
  }
  return size;
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

struct Output {
  AVFormatContext* context = nullptr;
  std::optional<fileplace::OutputFile> file;  // the shared writer: the work file, put in place when whole
  int fd = -1;                                // file's descriptor, for the multiplexer's writer
  bool opened = false;
  // Writes what the context holds and lets go of its writer; false when a write failed.
  bool CloseWriter() {
    if (!opened) return true;
    avio_flush(context->pb);
    const bool ok = context->pb->error == 0;
    av_freep(&context->pb->buffer);
    avio_context_free(&context->pb);
    opened = false;
    return ok;
  }
  ~Output() {
    if (context) {
      CloseWriter();
      avformat_free_context(context);
    }
  }
};

struct Scaler {
  SwsContext* context = nullptr;
  ~Scaler() { sws_freeContext(context); }
};

struct Resampler {
  SwrContext* context = nullptr;
  ~Resampler() { swr_free(&context); }
};

struct Fifo {
  AVAudioFifo* fifo = nullptr;
  ~Fifo() {
    if (fifo) av_audio_fifo_free(fifo);
  }
};

class Converter {
 public:
  Converter(const ConvertParams& p, const std::function<bool(double)>& progress, std::string& error,
            ConvertReport* report)
      : params_(p), format_(GetTargetFormat(p)), progress_(progress), error_(error), report_(report) {}
  ConvertResult Run(const std::string& source, const std::string& output);

 private:
  bool Fail(const std::string& what, int code = 0) {
    error_ = code ? what + ": " + ErrorText(code) : what;
    return false;
  }
  bool SetUpOutput(const std::string& output);
  bool SetUpVideo();
  bool OpenEncoder(int matrixScale);
  bool SwitchEncoder(int matrixScale);
  int ScaleAt(int64_t frame) const {
    for (const ConvertParams::Stretch& s : params_.stretches)
      if (frame >= s.from && frame < s.to) return s.matrixScale;
    return params_.matrixScale;
  }
  bool DeclareVideoBuffer();
  void TakeCodedPicture(const AVPacket* packet);
  bool SetUpAudio();
  bool WritePacket(AVPacket* packet, AVStream* stream, AVRational from);
  bool EncodeVideo(AVFrame* frame);
  bool EncodeAudio(AVFrame* frame);
  bool PushPicture(AVFrame* decoded);
  bool PushSamples(AVFrame* decoded);
  bool DrainAudio(bool final);
  bool SilenceUntil(double seconds);
  bool Decode(AVCodecContext* decoder, AVPacket* packet, bool video);
  bool DecoderRefused(AVCodecContext* decoder, int code, size_t loggedBefore);
  bool Start(const std::string& source, const std::string& output);
  ConvertResult CopyAll(const std::string& source);
  bool CopyPacket(AVPacket* packet, AVStream* to, AVRational from);
  void CompleteTimes(AVPacket* packet, const AVStream* source);
  bool Flush(const std::string& source);
  bool Commit(const std::string& output);
  // The input's start time in the time base (0 when it has none): every output time counts from there.
  int64_t StartShift(AVRational tb) const {
    return av_rescale_q(in_.context->start_time == AV_NOPTS_VALUE ? 0 : in_.context->start_time, kMicroseconds, tb);
  }
  double Seconds(int64_t ts, AVRational tb, int64_t start) const {
    return ts == AV_NOPTS_VALUE ? 0 : double(ts - (start == AV_NOPTS_VALUE ? 0 : start)) * av_q2d(tb);
  }

  ConvertParams params_;
  TargetFormat format_;
  const std::function<bool(double)>& progress_;
  std::string& error_;
  ConvertReport* report_;
  InputFile in_;
  Output out_;
  int videoIndex_ = -1, audioIndex_ = -1;
  bool copyAudio_ = false;
  CodecContext videoDecoder_, audioDecoder_, videoEncoder_, audioEncoder_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  Scaler scaler_;
  Resampler resampler_;
  Fifo fifo_;
  Frame picture_, lastPicture_, samples_;
  bool havePicture_ = false;
  bool interlaced_ = false;
  int64_t nextVideoPts_ = 0, nextAudioPts_ = 0;
  int encoderScale_ = 0;         // the matrix scale the open video encoder codes with
  double vbvBits_ = -1;          // the player's decoder buffer after the last coded picture (the encoder's model)
  int decodeIndex_ = 0;          // copied video: the picture's place in decoding order within its group
  int64_t reorderFrames_ = -1;   // copied video: frames between decoding and display, once known
  int64_t startTime_ = AV_NOPTS_VALUE;
  double duration_ = 0;
};

bool Converter::SetUpOutput(const std::string& output) {
  const bool svcd = params_.target == Target::kSvcd;
  if (avformat_alloc_output_context2(&out_.context, nullptr, svcd ? "svcd" : "vcd", nullptr) < 0 || !out_.context)
    return Fail("no Video CD multiplexer");
  out_.context->packet_size = 2324;
  av_opt_set_int(out_.context->priv_data, "muxrate", format_.muxRate, 0);
  av_opt_set_int(out_.context->priv_data, "preload", kPreloadMicroseconds, 0);
  // Made beside the output with the mode the umask leaves, as any file saved; a device or FIFO at the
  // output's name is refused, not replaced.
  out_.file.emplace(output);
  if (!out_.file->Begin()) {
    const std::string why = fileplace::OutputError(output, errno);
    out_.file.reset();
    return Fail(why);
  }
  out_.fd = out_.file->Descriptor();
  return true;
}

// The multiplexer sizes its decoder buffer (and so how far ahead of its decoding a picture may arrive) by the
// video's buffer properties: the target's buffer, for encoded and copied video alike.
bool Converter::DeclareVideoBuffer() {
  size_t size = 0;
  AVCPBProperties* props = av_cpb_properties_alloc(&size);
  if (!props) return Fail("no memory");
  props->buffer_size = int64_t(format_.playerBufferBytes - kMultiplexSlackBytes - kMultiplexerAddsBytes) * 8;
  props->max_bitrate = format_.videoBitRate;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 30, 100)
  AVCodecParameters* par = videoStream_->codecpar;
  if (!av_packet_side_data_add(&par->coded_side_data, &par->nb_coded_side_data, AV_PKT_DATA_CPB_PROPERTIES, props,
                               size, 0)) {
    av_free(props);
    return Fail("no memory");
  }
#else
  if (av_stream_add_side_data(videoStream_, AV_PKT_DATA_CPB_PROPERTIES, reinterpret_cast<uint8_t*>(props), size) < 0) {
    av_free(props);
    return Fail("no memory");
  }
#endif
  return true;
}

namespace {

// The standard's default matrices (MPEG-1 and MPEG-2 alike) in raster order; the inter matrix is flat 16.
constexpr uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
constexpr int kDefaultInterStep = 16;

// Both matrices scaled by `scale` (at most 255 a step); the intra DC step (the first) is fixed by the format.
bool SetCoarserMatrices(AVCodecContext* e, int scale) {
  e->intra_matrix = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
  e->inter_matrix = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
  if (!e->intra_matrix || !e->inter_matrix) return false;
  for (int i = 0; i < 64; ++i) {
    e->intra_matrix[i] = uint16_t(i == 0 ? kDefaultIntraMatrix[0] : std::min(255, kDefaultIntraMatrix[i] * scale));
    e->inter_matrix[i] = uint16_t(std::min(255, kDefaultInterStep * scale));
  }
  return true;
}

}  // namespace

// A video encoder at the target's settings whose matrices are the standard's scaled by matrixScale.
bool Converter::OpenEncoder(int matrixScale) {
  AVStream* source = in_.context->streams[videoIndex_];
  const bool svcd = params_.target == Target::kSvcd;
  const AVCodec* encoder = avcodec_find_encoder(svcd ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
  if (!encoder) return Fail("no MPEG video encoder");
  AVCodecContext* e = videoEncoder_.context = avcodec_alloc_context3(encoder);
  if (!e) return Fail("no memory");
  e->thread_count = 0;
  e->thread_type = FF_THREAD_SLICE;
  TieToCapture(e);
  e->width = format_.width;
  e->height = format_.height;
  e->pix_fmt = AV_PIX_FMT_YUV420P;
  e->time_base = AVRational{format_.rateDen, format_.rateNum};
  e->framerate = AVRational{format_.rateNum, format_.rateDen};
  // The picture keeps its shape: the pixels get the aspect that shows the source's frame in the target's.
  AVRational sourcePixel = av_guess_sample_aspect_ratio(in_.context, source, nullptr);
  if (sourcePixel.num <= 0 || sourcePixel.den <= 0) sourcePixel = AVRational{1, 1};
  const AVRational display = av_mul_q(sourcePixel, AVRational{source->codecpar->width, source->codecpar->height});
  e->sample_aspect_ratio = av_mul_q(display, AVRational{format_.height, format_.width});
  av_reduce(&e->sample_aspect_ratio.num, &e->sample_aspect_ratio.den, e->sample_aspect_ratio.num,
            e->sample_aspect_ratio.den, 255);
  // MPEG-2 carries interlaced pictures as such; MPEG-1 has no fields.
  const AVFieldOrder order = source->codecpar->field_order;
  interlaced_ = svcd && order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
  if (interlaced_) {
    e->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    e->field_order = (order == AV_FIELD_BB || order == AV_FIELD_BT) ? AV_FIELD_BB : AV_FIELD_TT;
  }
  e->gop_size = params_.pal ? 15 : 18;
  e->max_b_frames = 2;
  e->bit_rate = format_.videoBitRate;
  e->rc_max_rate = format_.videoBitRate;
  e->rc_min_rate = svcd ? 0 : format_.videoBitRate;
  e->rc_buffer_size = int(format_.videoBufferBits);
  // The encoder that goes on after another starts from the buffer that one left (0 would be its own default).
  if (vbvBits_ < 0) vbvBits_ = e->rc_buffer_size * 3.0 / 4;
  e->rc_initial_buffer_occupancy = std::clamp(int(vbvBits_), 1, e->rc_buffer_size);
  if (out_.context->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (svcd) av_opt_set_int(e->priv_data, "scan_offset", 1, 0);
  if (matrixScale > 1 && !SetCoarserMatrices(e, matrixScale)) return Fail("no memory");
  if (const int r = avcodec_open2(e, encoder, nullptr); r < 0) return Fail("video encoder", r);
  encoderScale_ = matrixScale;
  return true;
}

// The encoder emptied and a new one opened at another scale: the next picture starts a new sequence.
bool Converter::SwitchEncoder(int matrixScale) {
  if (!EncodeVideo(nullptr)) return false;
  avcodec_free_context(&videoEncoder_.context);
  return OpenEncoder(matrixScale);
}

bool Converter::SetUpVideo() {
  AVStream* source = in_.context->streams[videoIndex_];
  videoStream_ = avformat_new_stream(out_.context, nullptr);
  if (!videoStream_) return Fail("no memory");
  if (!params_.reencodeVideo) {
    if (avcodec_parameters_copy(videoStream_->codecpar, source->codecpar) < 0) return Fail("cannot copy the video");
    videoStream_->codecpar->codec_tag = 0;
    videoStream_->time_base = source->time_base;
    return DeclareVideoBuffer();
  }
  if (!PictureSizeAllowed(source->codecpar->width, source->codecpar->height))
    return Fail("the picture's size is unknown or too large");
  // Decoding, scaling and encoding each on every core (frame or slice threads).
  if (int r = 0; !OpenDecoder(source, videoDecoder_.context, r, 0))
    return Fail(r ? "video decoder" : "no decoder for the video", r);

  // A stream none of whose pictures could be read leaves the decoder without a picture format.
  if (videoDecoder_.context->pix_fmt == AV_PIX_FMT_NONE || videoDecoder_.context->width <= 0 ||
      videoDecoder_.context->height <= 0)
    return Fail(KindText(ErrorKind::kNoPicture));
  if (!OpenEncoder(ScaleAt(0))) return false;
  AVCodecContext* e = videoEncoder_.context;
  videoStream_->sample_aspect_ratio = e->sample_aspect_ratio;
  avcodec_parameters_from_context(videoStream_->codecpar, e);
  videoStream_->time_base = e->time_base;
  if (!DeclareVideoBuffer()) return false;
  SwsContext* scaler = scaler_.context = sws_alloc_context();
  if (!scaler || av_opt_set_int(scaler, "srcw", videoDecoder_.context->width, 0) < 0 ||
      av_opt_set_int(scaler, "srch", videoDecoder_.context->height, 0) < 0 ||
      av_opt_set_int(scaler, "src_format", videoDecoder_.context->pix_fmt, 0) < 0 ||
      av_opt_set_int(scaler, "dstw", format_.width, 0) < 0 || av_opt_set_int(scaler, "dsth", format_.height, 0) < 0 ||
      av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0) < 0 ||
      av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0) < 0 || av_opt_set_int(scaler, "threads", 0, 0) < 0 ||
      sws_init_context(scaler, nullptr, nullptr) < 0)
    return Fail("cannot scale the video");
  picture_.frame->format = AV_PIX_FMT_YUV420P;
  picture_.frame->width = format_.width;
  picture_.frame->height = format_.height;
  if (av_frame_get_buffer(picture_.frame, 0) < 0) return Fail("no memory");
  return true;
}

bool Converter::SetUpAudio() {
  audioStream_ = avformat_new_stream(out_.context, nullptr);
  if (!audioStream_) return Fail("no memory");
  if (audioIndex_ >= 0 && !params_.reencodeAudio) {
    const AVCodecParameters* p = in_.context->streams[audioIndex_]->codecpar;
    copyAudio_ = IsDiscAudio(p->codec_id == AV_CODEC_ID_MP2 ? kMpegAudio : kOtherAudio, uint32_t(p->sample_rate),
                             p->ch_layout.nb_channels, p->bit_rate > 0 ? uint32_t(p->bit_rate) : 0,
                             params_.superVcdAudio);
  }
  if (copyAudio_) {
    AVStream* source = in_.context->streams[audioIndex_];
    avcodec_parameters_copy(audioStream_->codecpar, source->codecpar);
    audioStream_->codecpar->codec_tag = 0;
    audioStream_->time_base = source->time_base;
    return true;
  }
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MP2);
  if (!encoder) return Fail("no MP2 encoder");
  AVCodecContext* e = audioEncoder_.context = avcodec_alloc_context3(encoder);
  e->sample_rate = kAudioRate;
  e->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&e->ch_layout, 2);
  e->bit_rate = kAudioBitRate;
  e->time_base = AVRational{1, kAudioRate};
  if (const int r = avcodec_open2(e, encoder, nullptr); r < 0) return Fail("audio encoder", r);
  avcodec_parameters_from_context(audioStream_->codecpar, e);
  audioStream_->time_base = e->time_base;
  fifo_.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 2, e->frame_size * 4);
  if (audioIndex_ >= 0) {
    AVStream* source = in_.context->streams[audioIndex_];
    if (int r = 0; !OpenDecoder(source, audioDecoder_.context, r)) return Fail(r ? "audio decoder" : "no decoder for the audio", r);
    AVChannelLayout inLayout{};  // copying into it first frees what it holds
    if (audioDecoder_.context->ch_layout.nb_channels > 0)
      av_channel_layout_copy(&inLayout, &audioDecoder_.context->ch_layout);
    else
      av_channel_layout_default(&inLayout, 2);
    const int r = swr_alloc_set_opts2(&resampler_.context, &e->ch_layout, AV_SAMPLE_FMT_S16, kAudioRate, &inLayout,
                                      audioDecoder_.context->sample_fmt, audioDecoder_.context->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (r < 0 || swr_init(resampler_.context) < 0) return Fail("cannot resample the audio");
  }
  return true;
}

bool Converter::WritePacket(AVPacket* packet, AVStream* stream, AVRational from) {
  packet->stream_index = stream->index;
  av_packet_rescale_ts(packet, from, stream->time_base);
  if (const int r = av_interleaved_write_frame(out_.context, packet); r < 0) return Fail("cannot write the stream", r);
  return true;
}

bool Converter::EncodeVideo(AVFrame* frame) {
  if (frame && ScaleAt(frame->pts) != encoderScale_ && !SwitchEncoder(ScaleAt(frame->pts))) return false;
  if (const int r = avcodec_send_frame(videoEncoder_.context, frame); r < 0) return Fail("video encoder", r);
  Packet p;
  for (;;) {
    const int r = avcodec_receive_packet(videoEncoder_.context, p.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail("video encoder", r);
    TakeCodedPicture(p.packet);
    if (!WritePacket(p.packet, videoStream_, videoEncoder_.context->time_base)) return false;
  }
}

// The player's decoder buffer as the encoder models it: a picture leaves whole at its decoding time, the buffer
// fills at the video's rate until it is full. A picture larger than what is there is overspent (the buffer is
// then empty).
void Converter::TakeCodedPicture(const AVPacket* packet) {
  const AVCodecContext* e = videoEncoder_.context;
  const double perPicture = double(e->rc_max_rate) * format_.rateDen / format_.rateNum;
  const double least = double(e->rc_min_rate) * format_.rateDen / format_.rateNum;
  vbvBits_ -= 8.0 * packet->size;
  if (vbvBits_ < 0) {
    if (report_) report_->overspentFrames.push_back(packet->pts);
    vbvBits_ = 0;
  }
  const double left = e->rc_buffer_size - vbvBits_ - 1;
  vbvBits_ = std::min<double>(e->rc_buffer_size, vbvBits_ + std::clamp(left, least, perPicture));
}

bool Converter::EncodeAudio(AVFrame* frame) {
  if (const int r = avcodec_send_frame(audioEncoder_.context, frame); r < 0) return Fail("audio encoder", r);
  Packet p;
  for (;;) {
    const int r = avcodec_receive_packet(audioEncoder_.context, p.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail("audio encoder", r);
    if (!WritePacket(p.packet, audioStream_, audioEncoder_.context->time_base)) return false;
  }
}

// Output frames follow the source's clock: each source picture is repeated or dropped to the target rate.
bool Converter::PushPicture(AVFrame* decoded) {
  const AVStream* s = in_.context->streams[videoIndex_];
  const double at = Seconds(decoded->best_effort_timestamp, s->time_base, startTime_);
  const double step = double(format_.rateDen) / format_.rateNum;
  if (havePicture_) {
    while ((double(nextVideoPts_) + 0.5) * step <= at) {
      lastPicture_.frame->pts = nextVideoPts_++;
      if (!EncodeVideo(lastPicture_.frame)) return false;
    }
  }
  if (decoded->width == format_.width && decoded->height == format_.height && decoded->format == AV_PIX_FMT_YUV420P) {
    // Already the disc's picture: its pixels taken as they are, without what the source's coding said of them
    // (its picture type would force the encoder's).
    AVFrame* p = picture_.frame;
    av_frame_unref(p);
    p->format = AV_PIX_FMT_YUV420P;
    p->width = decoded->width;
    p->height = decoded->height;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
      p->data[i] = decoded->data[i];
      p->linesize[i] = decoded->linesize[i];
      if (decoded->buf[i] && !(p->buf[i] = av_buffer_ref(decoded->buf[i]))) return Fail("no memory");
    }
    p->extended_data = p->data;
  } else {
    // The encoder may still hold the last picture: the next is scaled into a buffer of its own (never a copy).
    AVFrame* p = picture_.frame;
    if (!av_frame_is_writable(p) || p->width != format_.width || p->height != format_.height ||
        p->format != AV_PIX_FMT_YUV420P) {
      av_frame_unref(picture_.frame);
      picture_.frame->format = AV_PIX_FMT_YUV420P;
      picture_.frame->width = format_.width;
      picture_.frame->height = format_.height;
      if (av_frame_get_buffer(picture_.frame, 0) < 0) return Fail("no memory");
    }
    if (const int r = sws_scale_frame(scaler_.context, picture_.frame, decoded); r < 0)
      return Fail("cannot scale the video", r);
  }
  if (interlaced_) {
#if LIBAVUTIL_VERSION_MAJOR >= 59
    picture_.frame->flags |= AV_FRAME_FLAG_INTERLACED;
    if (videoEncoder_.context->field_order == AV_FIELD_TT) picture_.frame->flags |= AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
    picture_.frame->interlaced_frame = 1;
    picture_.frame->top_field_first = videoEncoder_.context->field_order == AV_FIELD_TT;
#endif
  }
  av_frame_unref(lastPicture_.frame);
  av_frame_ref(lastPicture_.frame, picture_.frame);
  havePicture_ = true;
  return true;
}

bool Converter::DrainAudio(bool final) {
  const int size = audioEncoder_.context->frame_size;
  while (av_audio_fifo_size(fifo_.fifo) >= size || (final && av_audio_fifo_size(fifo_.fifo) > 0)) {
    Frame f;
    f.frame->nb_samples = size;
    f.frame->format = AV_SAMPLE_FMT_S16;
    f.frame->sample_rate = kAudioRate;
    av_channel_layout_copy(&f.frame->ch_layout, &audioEncoder_.context->ch_layout);
    if (av_frame_get_buffer(f.frame, 0) < 0) return Fail("no memory");
    av_samples_set_silence(f.frame->data, 0, size, 2, AV_SAMPLE_FMT_S16);
    av_audio_fifo_read(fifo_.fifo, reinterpret_cast<void**>(f.frame->data), size);
    f.frame->pts = nextAudioPts_;
    nextAudioPts_ += size;
    if (!EncodeAudio(f.frame)) return false;
  }
  return true;
}

bool Converter::PushSamples(AVFrame* decoded) {
  // Audio that could not be decoded (or starts late) is kept as silence, so the rest stays with the video.
  const AVStream* s = in_.context->streams[audioIndex_];
  if (decoded->best_effort_timestamp != AV_NOPTS_VALUE) {
    const double at = Seconds(decoded->best_effort_timestamp, s->time_base, StartShift(s->time_base));
    const double have = double(nextAudioPts_ + av_audio_fifo_size(fifo_.fifo)) / kAudioRate;
    if (at - have > kLargestAudioGap && !SilenceUntil(at)) return false;
  }
  const int room = int(swr_get_out_samples(resampler_.context, decoded->nb_samples));
  uint8_t* buffer = nullptr;
  if (av_samples_alloc(&buffer, nullptr, 2, room, AV_SAMPLE_FMT_S16, 0) < 0) return Fail("no memory");
  std::unique_ptr<uint8_t, void (*)(void*)> owner(buffer, av_free);
  const int got = swr_convert(resampler_.context, &buffer, room, const_cast<const uint8_t**>(decoded->extended_data),
                              decoded->nb_samples);
  if (got < 0) return Fail("cannot resample the audio");
  av_audio_fifo_write(fifo_.fifo, reinterpret_cast<void**>(&buffer), got);
  return DrainAudio(false);
}

bool Converter::SilenceUntil(double seconds) {
  const int64_t wanted = int64_t(std::ceil(seconds * kAudioRate));
  const int64_t have = nextAudioPts_ + av_audio_fifo_size(fifo_.fifo);
  if (wanted <= have) return true;
  const int count = int(wanted - have);
  uint8_t* buffer = nullptr;
  if (av_samples_alloc(&buffer, nullptr, 2, count, AV_SAMPLE_FMT_S16, 0) < 0) return Fail("no memory");
  std::unique_ptr<uint8_t, void (*)(void*)> owner(buffer, av_free);
  av_samples_set_silence(&buffer, 0, count, 2, AV_SAMPLE_FMT_S16);
  av_audio_fifo_write(fifo_.fifo, reinterpret_cast<void**>(&buffer), count);
  return DrainAudio(false);
}

// Whatever a decoder refuses of the source's data, by whichever code, is a place of the source lost, as a
// damaged packet is: the conversion goes on without it. Only a lack of memory or a stop ends it.
bool Converter::DecoderRefused(AVCodecContext* decoder, int code, size_t loggedBefore) {
  if (code == AVERROR(ENOMEM) || code == AVERROR_EXIT) return Fail("decoder", code);
  // A decoder that refused without a word of its own gets one in the log, where lost places are counted.
  if (CapturedBytes() == loggedBefore)
    av_log(decoder, AV_LOG_ERROR, "a packet of the source could not be decoded and was left out\n");
  return true;
}

bool Converter::Decode(AVCodecContext* decoder, AVPacket* packet, bool isVideo) {
  const size_t logged = CapturedBytes();
  if (const int r = avcodec_send_packet(decoder, packet); r < 0 && r != AVERROR_EOF && r != AVERROR(EAGAIN))
    return DecoderRefused(decoder, r, logged);
  Frame f;
  // A decoder reports a refused picture once and goes on; one that keeps refusing is given up on.
  for (int refused = 0;;) {
    const size_t before = CapturedBytes();
    const int r = avcodec_receive_frame(decoder, f.frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      if (!DecoderRefused(decoder, r, before)) return false;
      if (++refused >= kMostRefusalsInARow) return true;
      continue;
    }
    const bool ok = isVideo ? PushPicture(f.frame) : PushSamples(f.frame);
    av_frame_unref(f.frame);
    if (!ok) return false;
  }
}

// Opens the input, finds its streams and starts the output's temporary file.
bool Converter::Start(const std::string& source, const std::string& output) {
  if (!in_.Open(source, Deadline::max(), params_.sourceFd)) return Fail(source + ": not a video file that can be read");
  videoIndex_ = av_find_best_stream(in_.context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex_ < 0) return Fail(source + ": no video stream");
  audioIndex_ = av_find_best_stream(in_.context, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
  if (audioIndex_ < 0) audioIndex_ = -1;
  startTime_ = in_.context->start_time == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                         : av_rescale_q(in_.context->start_time, kMicroseconds,
                                                                        in_.context->streams[videoIndex_]->time_base);
  duration_ = in_.context->duration > 0 ? double(in_.context->duration) / AV_TIME_BASE : 0;
  if (!SetUpOutput(output) || !SetUpVideo() || !SetUpAudio()) return false;
  constexpr int kWriterBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kWriterBytes));
  out_.context->pb = buffer ? avio_alloc_context(buffer, kWriterBytes, 1, &out_.fd, nullptr, WriteToFd, SeekFd) : nullptr;
  if (!out_.context->pb) {
    av_free(buffer);
    return Fail("no memory");
  }
  out_.opened = true;
  if (const int r = avformat_write_header(out_.context, nullptr); r < 0) return Fail("cannot start the stream", r);
  return true;
}

// Where an MPEG picture stands in display order within its group (its temporal reference), and whether a group
// header comes before it; false for a packet without a picture header.
bool PictureOrder(const AVPacket* packet, int& temporal, bool& groupStart) {
  groupStart = false;
  const uint8_t* d = packet->data;
  for (int i = 0; i + 5 < packet->size; ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
    if (d[i + 3] == 0xB8) groupStart = true;
    if (d[i + 3] == 0x00) {
      temporal = (d[i + 4] << 2) | (d[i + 5] >> 6);
      return true;
    }
  }
  return false;
}

// A copied MPEG picture whose packet names only its decoding or only its presentation time gets the other:
// they lie apart by its place in display order against decoding order, plus the stream's reordering delay,
// which the pictures that name both show.
void Converter::CompleteTimes(AVPacket* packet, const AVStream* source) {
  int temporal = 0;
  bool groupStart = false;
  if (!PictureOrder(packet, temporal, groupStart)) return;
  if (groupStart) decodeIndex_ = 0;
  const AVRational rate = source->avg_frame_rate.num ? source->avg_frame_rate : source->r_frame_rate;
  const int64_t frame =
      packet->duration > 0 ? packet->duration : rate.num ? av_rescale_q(1, av_inv_q(rate), source->time_base) : 0;
  // Temporal references count modulo 1024.
  int ahead = (temporal - decodeIndex_) & 1023;
  if (ahead >= 512) ahead -= 1024;
  decodeIndex_ = (decodeIndex_ + 1) & 1023;
  if (frame <= 0) return;
  const bool hasPts = packet->pts != AV_NOPTS_VALUE, hasDts = packet->dts != AV_NOPTS_VALUE;
  if (hasPts && hasDts) reorderFrames_ = (packet->pts - packet->dts) / frame - ahead;
  if (reorderFrames_ < 0) return;
  const int64_t apart = (ahead + reorderFrames_) * frame;
  if (!hasPts && hasDts) packet->pts = packet->dts + apart;
  if (hasPts && !hasDts) packet->dts = packet->pts - apart;
}

// A packet copied unchanged but for its times, which start at 0.
bool Converter::CopyPacket(AVPacket* packet, AVStream* to, AVRational from) {
  if (to == videoStream_) CompleteTimes(packet, in_.context->streams[videoIndex_]);
  const int64_t shift = StartShift(from);
  if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
  return WritePacket(packet, to, from);
}

// Every packet of the input: decoded for the encoders or copied, with progress reports.
ConvertResult Converter::CopyAll(const std::string& source) {
  Packet p;
  double lastReport = -1;
  int read = 0;
  while ((read = av_read_frame(in_.context, p.packet)) >= 0) {
    const int index = p.packet->stream_index;
    AVStream* s = in_.context->streams[index];
    const double at = Seconds(p.packet->dts != AV_NOPTS_VALUE ? p.packet->dts : p.packet->pts, s->time_base,
                              StartShift(s->time_base));
    bool ok = true;
    if (index == videoIndex_) {
      ok = params_.reencodeVideo ? Decode(videoDecoder_.context, p.packet, true)
                                 : CopyPacket(p.packet, videoStream_, s->time_base);
      if (ok && audioIndex_ < 0) ok = SilenceUntil(at);
    } else if (index == audioIndex_) {
      ok = copyAudio_ ? CopyPacket(p.packet, audioStream_, s->time_base) : Decode(audioDecoder_.context, p.packet, false);
    }
    av_packet_unref(p.packet);
    if (!ok) return ConvertResult::kFailed;
    if (progress_ && duration_ > 0 && at - lastReport >= 0.25) {
      lastReport = at;
      if (!progress_(std::min(1.0, at / duration_))) return ConvertResult::kCancelled;
    }
  }
  // A file that could not be read on to its end fails the conversion: the rest of the source would be missing
  // from a track that looks whole. Damaged data the demultiplexer gives up on ends it as before (its errors are
  // counted as places left out).
  const int ioError = in_.context->pb ? in_.context->pb->error : 0;
  if ((ioError < 0 && ioError != AVERROR_EOF) || (read != AVERROR_EOF && read != AVERROR_INVALIDDATA)) {
    Fail(source + ": cannot be read to its end", ioError < 0 && ioError != AVERROR_EOF ? ioError : read);
    return ConvertResult::kFailed;
  }
  return ConvertResult::kDone;
}

// The last picture up to the end, then the decoders and encoders emptied and the stream finished.
bool Converter::Flush(const std::string& source) {
  if (params_.reencodeVideo) {
    if (!Decode(videoDecoder_.context, nullptr, true)) return false;
    const double step = double(format_.rateDen) / format_.rateNum;
    if (havePicture_) {
      do {
        lastPicture_.frame->pts = nextVideoPts_++;
        if (!EncodeVideo(lastPicture_.frame)) return false;
      } while (double(nextVideoPts_) * step < duration_ - step / 2);
    }
    if (nextVideoPts_ == 0) return Fail(source + ": no picture could be decoded");
    if (!EncodeVideo(nullptr)) return false;
  }
  if (!copyAudio_) {
    if (audioDecoder_.context && !Decode(audioDecoder_.context, nullptr, false)) return false;
    const double videoSeconds = params_.reencodeVideo ? double(nextVideoPts_) * format_.rateDen / format_.rateNum : duration_;
    if (!SilenceUntil(audioIndex_ < 0 ? videoSeconds : 0) || !DrainAudio(true) || !EncodeAudio(nullptr)) return false;
  }
  if (const int r = av_write_trailer(out_.context); r < 0) return Fail("cannot finish the stream", r);
  return true;
}

// The whole temporary file renamed over the output.
bool Converter::Commit(const std::string& output) {
  const bool written = out_.CloseWriter();
  out_.fd = -1;
  if (!written) return Fail(output + ": cannot be written");
  if (!out_.file->Commit()) return Fail(fileplace::OutputError(output, errno));
  return true;
}

ConvertResult Converter::Run(const std::string& source, const std::string& output) {
  if (!Start(source, output)) return ConvertResult::kFailed;
  if (const ConvertResult copied = CopyAll(source); copied != ConvertResult::kDone) return copied;
  if (!Flush(source) || !Commit(output)) return ConvertResult::kFailed;
  if (progress_) progress_(1.0);
  return ConvertResult::kDone;
}

}  // namespace

TargetFormat GetTargetFormat(const ConvertParams& p) {
  TargetFormat f;
  const bool svcd = p.target == Target::kSvcd;
  f.width = svcd ? (p.highResolution ? 480 : 352) : 352;
  const bool fullHeight = svcd && p.highResolution;
  f.height = p.pal ? (fullHeight ? 576 : 288) : (fullHeight ? 480 : 240);
  if (p.pal) {
    f.rateNum = 25;
    f.rateDen = 1;
  } else {
    f.rateNum = 30000;
    f.rateDen = 1001;
  }
  f.videoBitRate = p.target == Target::kVideoCd ? 1151600 : 2303200;
  f.videoBufferBits = svcd ? kSuperVideoCdBufferBits : kVideoCdBufferBits;
  f.playerBufferBytes = uint32_t(svcd ? kSuperVideoCdStdBytes : kVideoCdStdBytes);
  f.muxRate = p.target == Target::kVideoCd ? 1411200 : 2 * 1411200;
  return f;
}

ConvertResult ConvertVideo(const std::string& source, const std::string& output, const ConvertParams& params,
                           const std::function<bool(double)>& progress, std::string& error, std::string* messages,
                           ConvertReport* report) {
  LogCapture log;
  ConvertResult result;
  if (report) *report = ConvertReport{};
  {
    Converter c(params, progress, error, report);
    result = c.Run(source, output);
  }  // what its closing says is kept too
  if (messages) *messages = std::move(log.text);
  return result;
}

uint64_t FreeSpace(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  return uint64_t(st.f_bavail) * st.f_frsize;
}

}  // namespace video
