// Small owners of FFmpeg's objects, shared by the analysis and the conversion.
#pragma once

#include <chrono>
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

// The largest picture every reader of outside video takes (a 4K picture, 4096 x 2304): a larger one is
// refused before it is decoded, since its frames and their scaling would take gigabytes and seconds
// whatever the file's size. Decoders refuse larger pictures on their own (a stream may change its size).
inline constexpr int64_t kMaxPicturePixels = int64_t(4096) * 2304;
inline constexpr int kMaxPictureSide = 8192;
bool PictureSizeAllowed(int width, int height);

using Deadline = std::chrono::steady_clock::time_point;

// An opened input with its stream information; regular files only, so a FIFO or device named as a
// video is refused rather than read. The stream information's decoders take pictures up to the bound;
// after the deadline every read of the file fails. With fd (a regular file its caller opened and checked,
// read through a copy of the descriptor) the path only names the input; FFmpeg never opens it.
struct InputFile {
  AVFormatContext* context = nullptr;
  // A stream's picture is above the bound: declared so, or refused so by its decoder.
  bool pictureAboveBound = false;
  bool Open(const std::string& path, Deadline deadline = Deadline::max(), int fd = -1);
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

 private:
  bool OpenDescriptor(int fd);
  static int ReadFd(void* opaque, uint8_t* buffer, int bytes);
  static int64_t SeekFd(void* opaque, int64_t offset, int whence);
  Deadline deadline_ = Deadline::max();
  AVIOContext* io_ = nullptr;
  int fd_ = -1;
  int64_t position_ = 0;
};

// A decoder for a stream, its pictures bounded, on threads threads (0: every core; its lines reach the
// capture of the thread that opened it, see LogCapture); false when there is none or it cannot be opened
// (error: FFmpeg's code of the opening, else 0).
bool OpenDecoder(const AVStream* stream, AVCodecContext*& decoder, int& error, int threads = 1);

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

// An error code in words, never its number: the words the text source set for its kind (SetErrorWords),
// else the system's text of an errno code or FFmpeg's own text, else general words.
enum class ErrorKind {
  kDamagedData,  // data that cannot be read as what it claims to be (damaged or cut), by any reader's code
  kNoMemory,
  kUnsupported,  // a feature or codec this FFmpeg does not have
  kNoPicture,    // a video stream none of whose pictures could be decoded
};
std::string ErrorText(int code);
// The words of a kind (the text source's, else general ones).
std::string KindText(ErrorKind kind);
// The words of each kind in the user's language (empty: the general ones); for the whole process.
void SetErrorWords(std::string (*words)(ErrorKind kind));

// The marks before a captured line: an error of the reading of the source (its demuxer or a decoder: data
// lost), and any other warning or error (the encoders' rate control, the multiplexer's buffer model, the
// scaler's, FFmpeg's own without an origin).
inline constexpr const char* kLogErrorMark = "error: ";
inline constexpr const char* kLogWarningMark = "warning: ";

// The mark of a line FFmpeg logged at a level for an object (its context, or null) from a format: by which part
// of FFmpeg wrote it, not by its level alone. A reader's warning of a packet it found corrupt is an error of
// the reading (data lost) too.
const char* LogMark(void* object, int level, const char* format = nullptr);

// While it lives, FFmpeg's warnings and errors on this thread are kept in text as well (one line each after
// its mark, at most about a mebibyte); standard error gets what it got before. A capture made inside
// another hands its text on to the outer one when it ends. The lines a codec's own worker threads log reach
// the capture its context was tied to (TieToCapture); text is read once those threads have ended.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text;

 private:
  LogCapture* outer_;
};

// Ties a codec context (before it is opened) to the capture living on this thread, if any.
void TieToCapture(AVCodecContext* context);

// How many bytes the capture living on this thread holds (0 without one): whether a call logged anything.
size_t CapturedBytes();

}  // namespace video
