/*
 * Opens media input and decoders through FFmpeg with bounds on time and picture size, and turns
 * its log lines and error codes into text. FFmpeg's log callback is shared by the process, so Log
 * finds the capture for each line by thread or by tied codec context, with one lock over the list
 * of captures and their text. InputFile reads either by path or through its own copy of a
 * descriptor, and the same deadline governs both ways.
 */
#include "FfmpegSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <optional>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

namespace video {

namespace {

constexpr size_t kMostLogBytes = 1 << 20;
thread_local LogCapture* t_capture = nullptr;
// FFmpeg's record of whether the next piece starts a line; it is per thread so that threads
// logging at once do not disturb each other's prefixes.
thread_local int t_printPrefix = 1;

// Every capture alive, and the lock every capture's text is written under (a codec's worker threads write
// into the capture of the thread that opened it).
std::mutex g_captureLock;
std::vector<LogCapture*> g_live;

// The capture a line goes to: this thread's, else the one its codec context was tied to, while it lives.
LogCapture* CaptureFor(void* object) {
  if (t_capture) return t_capture;
  // An FFmpeg context begins with a pointer to its AVClass; opaque may be read just when that
  // class is the codec context's.
  if (!object || *static_cast<const AVClass**>(object) != avcodec_get_class()) return nullptr;
  void* tied = static_cast<AVCodecContext*>(object)->opaque;
  // The tied pointer is compared, not followed, because its capture may have ended before the
  // codec did.
  for (LogCapture* c : g_live)
    if (c == tied) return c;
  return nullptr;
}

void Log(void* object, int level, const char* format, va_list args) {
  if (level <= AV_LOG_WARNING) {
    std::lock_guard<std::mutex> hold(g_captureLock);
    LogCapture* capture = CaptureFor(object);
    // The size is tested before appending, so the text can pass the bound by one line; the closing
    // dots then mark the cut, and later lines are left out.
    if (capture && capture->text.size() < kMostLogBytes) {
      va_list copy;
      // Formatting uses up a va_list, and args is still needed for the default callback below.
      va_copy(copy, args);
      char line[1024];
      // Read before formatting, which updates the flag: a line logged in several pieces gets one
      // mark, at its start.
      const bool lineStarts = t_printPrefix != 0;
      av_log_format_line2(object, level, format, copy, line, sizeof line, &t_printPrefix);
      va_end(copy);
      if (lineStarts) capture->text += LogMark(object, level, format);
      capture->text += line;
      if (capture->text.size() >= kMostLogBytes) capture->text += "\n...\n";
    }
  }
  av_log_default_callback(object, level, format, args);
}

}  // namespace

const char* LogMark(void* object, int level, const char* format) {
  if (level > AV_LOG_WARNING || !object) return kLogWarningMark;
  const AVClass* c = *static_cast<AVClass**>(object);
  if (!c) return kLogWarningMark;
  const AVClassCategory category = c->get_category ? c->get_category(object) : c->category;
  const bool reading = category == AV_CLASS_CATEGORY_DEMUXER || category == AV_CLASS_CATEGORY_DECODER ||
                       category == AV_CLASS_CATEGORY_INPUT;
  // FFmpeg logs this one as a warning, so the level test alone would miss it.
  const bool corrupt = format && std::strncmp(format, "Packet corrupt", 14) == 0;
  return reading && (level <= AV_LOG_ERROR || corrupt) ? kLogErrorMark : kLogWarningMark;
}

// The callback is FFmpeg's own again once no capture lives: a copy of this code in a plug-in that is unloaded
// leaves no callback behind in the process's FFmpeg.
LogCapture::LogCapture() : outer_(t_capture) {
  {
    std::lock_guard<std::mutex> hold(g_captureLock);
    if (g_live.empty()) av_log_set_callback(Log);
    g_live.push_back(this);
  }
  t_capture = this;
}

LogCapture::~LogCapture() {
  // Captures on a thread must end in the reverse order of their making, or this would restore the
  // wrong one.
  t_capture = outer_;
  std::lock_guard<std::mutex> hold(g_captureLock);
  if (outer_ && outer_->text.size() < kMostLogBytes) outer_->text += text;
  g_live.erase(std::find(g_live.begin(), g_live.end(), this));
  if (g_live.empty()) av_log_set_callback(av_log_default_callback);
}

void TieToCapture(AVCodecContext* context) { context->opaque = t_capture; }

size_t CapturedBytes() {
  if (!t_capture) return 0;
  std::lock_guard<std::mutex> hold(g_captureLock);
  return t_capture->text.size();
}

bool PictureSizeAllowed(int width, int height) {
  // Widened before multiplying so that the product cannot overflow. 8192 x 1152 is exactly the
  // 9,437,184 pixels allowed; 8192 x 1153 is refused though both sides fit.
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         int64_t(width) * height <= kMaxPicturePixels;
}

int InputFile::ReadFd(void* opaque, uint8_t* buffer, int bytes) {
  auto* self = static_cast<InputFile*>(opaque);
  if (std::chrono::steady_clock::now() > self->deadline_) return AVERROR_EXIT;
  ssize_t n;
  // A duplicated descriptor shares its file offset with the original, so reads go by position_ and
  // leave the caller's offset alone.
  do n = ::pread(self->fd_, buffer, size_t(bytes), off_t(self->position_));
  while (n < 0 && errno == EINTR);
  if (n < 0) return AVERROR(errno);
  // FFmpeg expects an end-of-file code here, not a count of 0.
  if (n == 0) return AVERROR_EOF;
  self->position_ += n;
  return int(n);
}

int64_t InputFile::SeekFd(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<InputFile*>(opaque);
  struct stat st {};
  whence &= ~AVSEEK_FORCE;
  // A question for the size, not a move: position_ stays. For a real seek from the end, offset
  // -100 in a 1000-byte file gives 900.
  if (whence == AVSEEK_SIZE) return ::fstat(self->fd_, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  int64_t to = offset;
  if (whence == SEEK_CUR) to += self->position_;
  else if (whence == SEEK_END) to += ::fstat(self->fd_, &st) == 0 ? int64_t(st.st_size) : 0;
  else if (whence != SEEK_SET) return AVERROR(EINVAL);
  if (to < 0) return AVERROR(EINVAL);
  return self->position_ = to;
}

bool InputFile::OpenDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return false;
  constexpr int kBufferBytes = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  io_ = buffer ? avio_alloc_context(buffer, kBufferBytes, 0, this, ReadFd, nullptr, SeekFd) : nullptr;
  if (!io_) {
    // The buffer has no owner yet; the copied descriptor stays in fd_ for the destructor to close.
    av_free(buffer);
    return false;
  }
  context->pb = io_;
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

bool InputFile::Open(const std::string& path, Deadline deadline, int fd) {
  struct stat st {};
  // Tested before FFmpeg opens the path, as opening a FIFO could block. A descriptor gets the same
  // test in OpenDescriptor.
  if (fd < 0 && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return false;
  // This level quiets FFmpeg's default callback; Log is still handed warnings, so captures keep
  // them.
  av_log_set_level(AV_LOG_ERROR);
  deadline_ = deadline;
  context = avformat_alloc_context();
  if (!context) return false;
  if (fd >= 0 && !OpenDescriptor(fd)) {
    avformat_free_context(context);
    context = nullptr;
    return false;
  }
  context->interrupt_callback.callback = [](void* opaque) {
    return std::chrono::steady_clock::now() > *static_cast<const Deadline*>(opaque) ? 1 : 0;
  };
  // FFmpeg keeps this address, and the custom reader keeps this object's, so an InputFile must
  // stay in place while open.
  context->interrupt_callback.opaque = &deadline_;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
    context = nullptr;  // freed by the failed open
    return false;
  }
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* p = context->streams[i]->codecpar;
    // Sizes still unknown are 0 here and are left to the decoders' own limit below. The flag does
    // not make Open fail, so callers check it separately.
    if (p->width > 0 && p->height > 0 && !PictureSizeAllowed(p->width, p->height)) pictureAboveBound = true;
  }
  std::vector<AVDictionary*> options(context->nb_streams, nullptr);
  for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", kMaxPicturePixels, 0);
  LogCapture log;  // a decoder that refuses a picture above the bound says so (and leaves its size unknown)
  const bool found = avformat_find_stream_info(context, options.data()) >= 0;
  // FFmpeg may replace the dictionaries while using them; what is left is freed whether or not the
  // call succeeded.
  for (AVDictionary*& o : options) av_dict_free(&o);
  if (log.text.find("exceeds specified max pixel count") != std::string::npos) pictureAboveBound = true;
  return found;
}

bool OpenDecoder(const AVStream* stream, AVCodecContext*& decoder, int& error, int threads) {
  error = 0;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  decoder = avcodec_alloc_context3(codec);
  // On failure the context stays in decoder for the caller to free, and error stays 0 because
  // nothing was opened.
  if (!decoder || avcodec_parameters_to_context(decoder, stream->codecpar) < 0) return false;
  decoder->max_pixels = kMaxPicturePixels;
  decoder->thread_count = threads;
  // Opening can start worker threads, so the tie and the limits above must be set first.
  TieToCapture(decoder);
  error = avcodec_open2(decoder, codec, nullptr);
  return error >= 0;
}

InputFile::~InputFile() {
  // The format context goes first because it still uses io_, which FFmpeg leaves to its owner when
  // custom I/O is flagged.
  avformat_close_input(&context);
  // Freed through the context, since FFmpeg may have swapped the buffer for another than the one
  // allocated.
  if (io_) av_freep(&io_->buffer);
  avio_context_free(&io_);
  if (fd_ >= 0) ::close(fd_);
}

namespace {
std::atomic<std::string (*)(ErrorKind)> g_errorWords{nullptr};
}  // namespace

void SetErrorWords(std::string (*words)(ErrorKind kind)) { g_errorWords = words; }

std::string KindText(ErrorKind kind) {
  // Loaded once, so the pointer tested is the pointer called even if SetErrorWords runs meanwhile.
  if (std::string (*words)(ErrorKind) = g_errorWords.load()) {
    if (std::string w = words(kind); !w.empty()) return w;
  }
  switch (kind) {
    case ErrorKind::kDamagedData: return "data that cannot be decoded (damaged or cut)";
    case ErrorKind::kNoMemory: return "not enough memory";
    case ErrorKind::kUnsupported: return "not supported";
    case ErrorKind::kNoPicture: return "no picture of the video could be decoded";
  }
  return "";
}

std::string ErrorText(int code) {
  std::optional<ErrorKind> kind;
  if (code == AVERROR(ENOMEM))
    kind = ErrorKind::kNoMemory;
  else if (code == AVERROR_PATCHWELCOME || code == AVERROR_DECODER_NOT_FOUND || code == AVERROR_ENCODER_NOT_FOUND ||
           code == AVERROR_DEMUXER_NOT_FOUND || code == AVERROR_MUXER_NOT_FOUND || code == AVERROR(ENOSYS))
    kind = ErrorKind::kUnsupported;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // A code FFmpeg has no text for is a reader's own (a decoder's parse error): the data is not as it claims.
  const bool known = av_strerror(code, text, sizeof text) == 0;
  // An unknown code overrides any kind chosen above. AVERROR(EIO), by contrast, has a text and no
  // kind, so the system's words are returned.
  if (code == AVERROR_INVALIDDATA || !known)
    kind = ErrorKind::kDamagedData;
  if (kind) {
    if (std::string (*words)(ErrorKind) = g_errorWords.load()) {
      if (std::string w = words(*kind); !w.empty()) return w;
    }
    // For an unknown code av_strerror fills text with a generic line holding the number, which
    // must not be shown.
    if (*kind == ErrorKind::kDamagedData && !known) return "data that cannot be decoded (damaged or cut)";
  }
  return text;
}

}  // namespace video
