#include "pixsquash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <cstring>
#include <string>

#ifdef HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

struct Format {
  int width, height;
  bool pal, mpeg2;
};

bool FormatOf(unsigned code, Format& f) {
  switch (code) {
    case PIXSQ_NTSC: f = {352, 240, false, false}; return true;
    case PIXSQ_PAL: f = {352, 288, true, false}; return true;
    case PIXSQ_NTSC_HIGH: f = {704, 480, false, false}; return true;
    case PIXSQ_PAL_HIGH: f = {704, 576, true, false}; return true;
    case PIXSQ_NTSC_SVCD: f = {480, 480, false, true}; return true;
    case PIXSQ_PAL_SVCD: f = {480, 576, true, true}; return true;
    default: return false;
  }
}

// A picture from a regular file only (no FIFO or device holds the caller), decoded within Qt's limits.
bool LoadPicture(const char* path, QImage& image) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) return false;
  QImageReader reader(QString::fromUtf8(path));
  reader.setAutoTransform(true);
  if (!reader.read(&image) || image.isNull()) return false;
  image = image.convertToFormat(QImage::Format_RGB888);
  return !image.isNull();
}

bool WriteAll(const char* path, const std::string& bytes) {
  unlink(path);  // replaced, never written through a link planted under the name
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
    if (k <= 0) break;
    done += size_t(k);
  }
  const bool ok = done == bytes.size() && close(fd) == 0;
  if (!ok) unlink(path);
  return ok;
}

#ifdef HAVE_LIBAVCODEC
int Encode(const QImage& image, const Format& f, std::string& out) {
  const AVCodec* codec = avcodec_find_encoder(f.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
  if (!codec) return PIXSQ_ENCODER;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = nullptr;
  int result = PIXSQ_ENCODER;
  if (ctx && frame && packet) {
    ctx->width = f.width;
    ctx->height = f.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = f.pal ? AVRational{1, 25} : AVRational{1001, 30000};
    ctx->framerate = AVRational{ctx->time_base.den, ctx->time_base.num};
    ctx->gop_size = 1;
    ctx->max_b_frames = 0;
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    ctx->bit_rate = f.mpeg2 ? 2520000 : 1150000;
    ctx->sample_aspect_ratio = AVRational{1, 1};
    frame->format = ctx->pix_fmt;
    frame->width = f.width;
    frame->height = f.height;
    sws = sws_getContext(image.width(), image.height(), AV_PIX_FMT_RGB24, f.width, f.height, AV_PIX_FMT_YUV420P,
                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (sws && avcodec_open2(ctx, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
      const uint8_t* src[1] = {image.constBits()};
      const int srcStride[1] = {int(image.bytesPerLine())};
      sws_scale(sws, src, srcStride, 0, image.height(), frame->data, frame->linesize);
      frame->pts = 0;
      frame->pict_type = AV_PICTURE_TYPE_I;
      bool ok = avcodec_send_frame(ctx, frame) == 0 && avcodec_send_frame(ctx, nullptr) == 0;
      while (ok) {
        const int r = avcodec_receive_packet(ctx, packet);
        if (r == AVERROR_EOF) break;
        if (r < 0) {
          ok = false;
          break;
        }
        out.append(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
        av_packet_unref(packet);
      }
      if (ok && !out.empty()) {
        static const char kEnd[4] = {0, 0, 1, char(0xB7)};
        if (out.size() < 4 || out.compare(out.size() - 4, 4, kEnd, 4) != 0) out.append(kEnd, 4);
        result = PIXSQ_OK;
      }
    }
  }
  sws_freeContext(sws);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return result;
}
#else
int Encode(const QImage&, const Format&, std::string&) { return PIXSQ_ENCODER; }
#endif

}  // namespace

extern "C" int PixsquashEncode(const char* sourcePath, const char* outputPath, unsigned code, uint32_t* state) {
  Format f{};
  if (!FormatOf(code, f)) return PIXSQ_BAD_CODE;
  if (!sourcePath || !outputPath) return PIXSQ_BAD_PICTURE;
  QImage image;
  if (!LoadPicture(sourcePath, image)) return PIXSQ_BAD_PICTURE;
  std::string stream;
  const int r = Encode(image, f, stream);
  if (r != PIXSQ_OK) return r;
  if (!WriteAll(outputPath, stream)) return PIXSQ_WRITE;
  if (state) ++*state;
  return PIXSQ_OK;
}
