#include "StreamScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "DecoderBuffer.h"
#include "PackLayout.h"

namespace video {

namespace {

// The MPEG audio frames of one audio stream, across its packets: after the first frame header, one must
// stand wherever a frame ends. Where none does, the frame is damaged and the next header is looked for.
class AudioFrames {
 public:
  void Take(const uint8_t* p, size_t bytes, uint32_t& damaged);

 private:
  // Length of the frame whose header is h (bytes), 0 when h is no header of this stream's kind.
  uint32_t FrameBytes(uint32_t h) const;
  enum class Mode { kSeek, kSkip, kExpect } mode_ = Mode::kSeek;
  uint32_t window_ = 0;   // the last four bytes
  int have_ = 0;          // bytes of the window gathered where a header is expected
  uint32_t skip_ = 0;     // bytes left of the current frame
  uint32_t kind_ = 0;     // version, layer and sample rate of the first header (0: none seen yet)
};

uint32_t AudioFrames::FrameBytes(uint32_t h) const {
  if ((h & 0xFFE00000) != 0xFFE00000) return 0;
  const uint32_t version = (h >> 19) & 3, layer = (h >> 17) & 3, rateIndex = (h >> 12) & 15;
  const uint32_t sampleIndex = (h >> 10) & 3, padding = (h >> 9) & 1;
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return 0;
  if (kind_ && (h & 0x001E0C00) != kind_) return 0;
  static constexpr uint16_t kRates[2][3][14] = {
      {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const uint32_t layerIndex = 3 - layer;  // 0: layer I, 1: II, 2: III
  const uint32_t bitRate = kRates[mpeg1 ? 0 : 1][layerIndex][rateIndex - 1] * 1000u;
  const uint32_t sampleRate = kSampleRates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  if (layerIndex == 0) return (12 * bitRate / sampleRate + padding) * 4;
  return (layerIndex == 2 && !mpeg1 ? 72 : 144) * bitRate / sampleRate + padding;
}

void AudioFrames::Take(const uint8_t* p, size_t bytes, uint32_t& damaged) {
  for (size_t i = 0; i < bytes;) {
    if (mode_ == Mode::kSkip) {
      const size_t n = std::min<size_t>(skip_, bytes - i);
      skip_ -= uint32_t(n);
      i += n;
      if (skip_ == 0) {
        mode_ = Mode::kExpect;
        have_ = 0;
      }
      continue;
    }
    window_ = (window_ << 8) | p[i++];
    if (mode_ == Mode::kExpect && ++have_ < 4) continue;
    if (mode_ == Mode::kSeek && !kind_ && (window_ & 0xFFE00000) == 0xFFE00000 && FrameBytes(window_) > 4)
      kind_ = window_ & 0x001E0C00;  // the stream's first header names its kind
    const uint32_t frame = FrameBytes(window_);
    if (frame > 4) {
      mode_ = Mode::kSkip;
      skip_ = frame - 4;
      continue;
    }
    if (mode_ == Mode::kExpect) {
      ++damaged;  // no header where the frame before ends
      mode_ = Mode::kSeek;
    }
  }
}

class Scanner {
 public:
  Scanner(int videoStreamId, StreamScan& scan) : videoId_(videoStreamId), scan_(scan) {}
  // Parses what it can of data[0, size), which begins at the file's offset origin; returns how many bytes it
  // consumed. At the end of the file (last) everything is consumed.
  size_t Parse(const uint8_t* data, size_t size, bool last, uint64_t origin);
  // The last picture's bytes, and the video played through a player's buffer, after the last read.
  void Finish();

 private:
  bool IsVideo(uint8_t id) const { return videoId_ >= 0xE0 && videoId_ <= 0xEF ? id == videoId_ : (id & 0xF0) == 0xE0; }
  void CountPayload(const uint8_t* packet, size_t bytes, uint64_t at);
  void SplitPictures(const uint8_t* payload, size_t bytes, double stamp);
  // The time stamp of the packet in which a picture's first start code began, when no picture took it yet.
  double TakeStamp(uint64_t start);
  void TakePack(const uint8_t* header, size_t bytes, uint64_t at);
  void TakeSystemHeader(const uint8_t* header, size_t bytes);
  void TakeAudio(uint8_t id, const uint8_t* packet, size_t bytes);
  // When the byte at a file offset arrives, by the last pack's clock.
  double ArrivalOf(uint64_t at) const { return scr_ + (double(at) - double(scrByte_)) / bytesPerSecond_; }
  int videoId_;
  StreamScan& scan_;
  uint32_t code_ = 0xFFFFFFFF;  // the last four bytes of the video, across packets
  uint64_t pictureStart_ = 0;   // where the picture being counted began in the video's bytes
  bool inPicture_ = false;      // its picture header was seen
  double pictureDecode_ = -1;   // its decoding time (negative: its packet named none)
  bool pictureBegun_ = false;   // the picture after it has begun (a sequence or group header) but has no
                                // picture header yet
  // The last video packets' payloads: where each began in the video's bytes and the time stamp it names
  // (negative: none, or a picture took it). A start code reaches back over at most three packets.
  struct PacketStamp {
    uint64_t start = 0;
    double stamp = -1;
  };
  PacketStamp packets_[4];
  size_t packetCount_ = 0;
  int rateCodeIn_ = -1;         // bytes until a sequence header's frame rate code
  double fps_ = 0;
  double scr_ = 0, bytesPerSecond_ = 0;  // the last pack's clock and rate
  uint64_t scrByte_ = 0;
  DecoderBuffer buffer_;
  AudioFrames audio_[32];
};

double Stamp(const uint8_t* p) {
  const uint64_t v = (uint64_t(p[0] & 0x0E) << 29) | (uint64_t(p[1]) << 22) | (uint64_t(p[2] & 0xFE) << 14) |
                     (uint64_t(p[3]) << 7) | (p[4] >> 1);
  return double(v) / 90000.0;
}

constexpr double kFrameRates[16] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};

// A picture ends where the next sequence, group or picture header begins. A packet's time stamp belongs to
// the first picture that begins in it: its first byte there, the sequence and group headers before it
// included. A start code cut by the packet's end began in that packet, not in the next.
void Scanner::SplitPictures(const uint8_t* p, size_t bytes, double stamp) {
  const uint64_t base = scan_.videoBytes;
  packets_[packetCount_++ % 4] = {base, stamp};
  for (size_t i = 0; i < bytes; ++i) {
    code_ = (code_ << 8) | p[i];
    if (rateCodeIn_ >= 0 && rateCodeIn_-- == 0) fps_ = kFrameRates[p[i] & 0x0F];
    if ((code_ & 0xFFFFFF00) != 0x100) continue;
    const uint8_t id = p[i];
    if (id != 0x00 && id != 0xB3 && id != 0xB8) continue;
    if (id == 0xB3) rateCodeIn_ = 3;
    if (base + i < 3) continue;  // no whole start code before the video's first bytes
    const uint64_t start = base + i - 3;  // where its start code began (it may lie in an earlier packet)
    if (inPicture_) {
      scan_.pictureBytes.push_back(uint32_t(std::min<uint64_t>(start - pictureStart_, UINT32_MAX)));
      buffer_.Picture(start, pictureDecode_);
      pictureStart_ = start;
      inPicture_ = false;
    }
    if (!pictureBegun_) {
      pictureBegun_ = true;
      pictureDecode_ = TakeStamp(start);
    }
    if (id == 0x00) {
      inPicture_ = true;
      pictureBegun_ = false;
    }
  }
}

double Scanner::TakeStamp(uint64_t start) {
  for (size_t k = 0; k < std::min<size_t>(packetCount_, 4); ++k) {
    PacketStamp& packet = packets_[(packetCount_ - 1 - k) % 4];
    if (packet.start > start) continue;
    const double stamp = packet.stamp;
    packet.stamp = -1;
    return stamp;
  }
  return -1;
}

void Scanner::Finish() {
  if (inPicture_) {
    scan_.pictureBytes.push_back(uint32_t(std::min<uint64_t>(scan_.videoBytes - pictureStart_, UINT32_MAX)));
    buffer_.Picture(scan_.videoBytes, pictureDecode_);
  }
  inPicture_ = false;
  const DecoderBuffer::Result played = buffer_.Play(fps_);
  scan_.latePictures = played.late;
  scan_.latestPicture = played.latest;
  scan_.firstLatePicture = played.firstLate;
  scan_.lastLatePicture = played.lastLate;
  scan_.mostVideoHeld = played.mostHeld;
  scan_.mostHeldBefore = played.mostHeldBefore;
}

// The PES header of an MPEG-1 or MPEG-2 video packet (its time stamps), then its payload, which arrives from
// the file's offset at + its header.
void Scanner::CountPayload(const uint8_t* p, size_t bytes, uint64_t packetAt) {
  size_t at = 6;
  double pts = -1, dts = -1;
  if (at < bytes && (p[at] & 0xC0) == 0x80) {  // MPEG-2
    if (at + 3 > bytes) return;
    const uint8_t stamps = p[at + 1] >> 6;
    if (stamps >= 2 && at + 8 <= bytes) pts = Stamp(p + at + 3);
    if (stamps == 3 && at + 13 <= bytes) dts = Stamp(p + at + 8);
    at += 3 + p[at + 2];
  } else {
    while (at < bytes && p[at] == 0xFF) ++at;
    if (at < bytes && (p[at] & 0xC0) == 0x40) at += 2;
    if (at < bytes) {
      if ((p[at] & 0xF0) == 0x20) {
        if (at + 5 <= bytes) pts = Stamp(p + at);
        at += 5;
      } else if ((p[at] & 0xF0) == 0x30) {
        if (at + 10 <= bytes) {
          pts = Stamp(p + at);
          dts = Stamp(p + at + 5);
        }
        at += 10;
      } else {
        ++at;  // 0x0F: no time stamps
      }
    }
  }
  if (at >= bytes) return;
  if (bytesPerSecond_ > 0)
    buffer_.Arrive(bytes - at, ArrivalOf(packetAt + at), ArrivalOf(packetAt + bytes - 1));
  SplitPictures(p + at, bytes - at, dts >= 0 ? dts : pts);
  scan_.videoBytes += bytes - at;
}

// The pack's clock (SCR) is the arrival time of its field's last byte; the bytes after it follow at the
// multiplex rate.
void Scanner::TakePack(const uint8_t* h, size_t header, uint64_t at) {
  uint64_t rate = 0;
  if (header == 12) {
    scr_ = Stamp(h + 4);
    scrByte_ = at + 8;
    rate = (uint64_t(h[9] & 0x7F) << 15) | (uint64_t(h[10]) << 7) | (h[11] >> 1);
  } else {
    const uint64_t base = (uint64_t(h[4] & 0x38) << 27) | (uint64_t(h[4] & 0x03) << 28) | (uint64_t(h[5]) << 20) |
                          (uint64_t(h[6] & 0xF8) << 12) | (uint64_t(h[6] & 0x03) << 13) | (uint64_t(h[7]) << 5) |
                          (h[8] >> 3);
    const uint64_t extension = (uint64_t(h[8] & 0x03) << 7) | (h[9] >> 1);
    scr_ = double(base * 300 + extension) / 27e6;
    scrByte_ = at + 9;
    rate = (uint64_t(h[10]) << 14) | (uint64_t(h[11]) << 6) | (h[12] >> 2);
  }
  bytesPerSecond_ = double(rate) * 50;  // in units of 50 bytes a second
  scan_.muxRate = std::max(scan_.muxRate, rate * 400);
}

// The payload of an MPEG audio packet, after its PES header.
void Scanner::TakeAudio(uint8_t id, const uint8_t* p, size_t bytes) {
  size_t at = 6;
  if (at < bytes && (p[at] & 0xC0) == 0x80) {  // MPEG-2
    if (at + 3 > bytes) return;
    at += 3 + p[at + 2];
  } else {
    while (at < bytes && p[at] == 0xFF) ++at;
    if (at < bytes && (p[at] & 0xC0) == 0x40) at += 2;
    if (at < bytes) at += (p[at] & 0xF0) == 0x20 ? 5 : (p[at] & 0xF0) == 0x30 ? 10 : 1;
  }
  if (at < bytes) audio_[id - 0xC0].Take(p + at, bytes - at, scan_.damagedAudioFrames);
}

// The bound a system header names for the video's buffer (the stream's own, or all video streams').
void Scanner::TakeSystemHeader(const uint8_t* h, size_t bytes) {
  for (size_t s = 12; s + 3 <= bytes; s += 3) {
    if (!IsVideo(h[s]) && h[s] != 0xB9) continue;
    const uint32_t bound = ((uint32_t(h[s + 1] & 0x1F) << 8) | h[s + 2]) * ((h[s + 1] & 0x20) ? 1024 : 128);
    scan_.declaredVideoBuffer = std::max(scan_.declaredVideoBuffer, bound);
  }
}

size_t Scanner::Parse(const uint8_t* b, size_t n, bool last, uint64_t origin) {
  size_t p = 0;
  auto cut = [&] {  // a record runs past the end of the file
    scan_.truncated = true;
    return n;
  };
  while (p < n) {
    if (b[p] == 0 && !(p + 2 < n && b[p + 1] == 0 && b[p + 2] == 1)) {
      // Zero bytes close packs, and whole sectors of them stand in for packs (ffmpeg's Video CD
      // multiplex without audio writes such): padding, not damage.
      if (p + 2 >= n && !last) return p;  // a start code may begin here
      ++p;
      continue;
    }
    if (n - p < 4) return last ? cut() : p;
    const uint8_t id = b[p + 3];
    if (b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1 && (id == 0xBA || id >= 0xB9)) {
      if (id == 0xB9) {
        p += 4;
        continue;
      }
      if (id == 0xBA) {
        // 0 only when too few bytes are left for it (at most 21).
        const size_t header = PackHeaderBytes(b + p, n - p);
        if (header == 0 || header > n - p) return last ? cut() : p;
        TakePack(b + p, header, origin + p);
        p += header;
        continue;
      }
      if (n - p < 6) return last ? cut() : p;
      const size_t bytes = 6 + ((size_t(b[p + 4]) << 8) | b[p + 5]);
      if (n - p < bytes) return last ? cut() : p;
      if (IsVideo(id)) CountPayload(b + p, bytes, origin + p);
      if (id == 0xBB) TakeSystemHeader(b + p, bytes);
      if (id >= 0xC0 && id <= 0xDF) TakeAudio(id, b + p, bytes);
      p += bytes;
      continue;
    }
    // No pack or packet starts here: skip to the next pack header.
    size_t next = p + 1;
    while (next + 4 <= n && !(b[next] == 0 && b[next + 1] == 0 && b[next + 2] == 1 && b[next + 3] == 0xBA)) ++next;
    if (next + 4 > n) {
      if (last) next = n;
      else next = n - 3;
    }
    scan_.damagedBytes += next - p;
    p = next;
    if (!last && p + 4 > n) return p;
  }
  return p;
}

}  // namespace

ScanResult ScanProgramStream(const std::string& path, int videoStreamId, StreamScan& scan,
                             const std::function<bool(double)>& progress, int opened) {
  scan = StreamScan();
  const int fd = opened >= 0 ? ::fcntl(opened, F_DUPFD_CLOEXEC, 0)
                             : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ScanResult::kUnreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ScanResult::kUnreadable;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const uint64_t size = uint64_t(st.st_size);
  bool whole = size > 0 && size % kVideoCdPackBytes == 0;
  Scanner scanner(videoStreamId, scan);
  // Reads of whole packs; a small file takes a small buffer.
  const uint64_t packs = std::max<uint64_t>(1, (size + kVideoCdPackBytes - 1) / kVideoCdPackBytes);
  const size_t chunk = size_t(std::min<uint64_t>(kScanReadBytes, packs * kVideoCdPackBytes));
  // What the parser left of the last read (a record cut by it) comes before the next read.
  std::vector<uint8_t> buffer(chunk + 2 * 65536);
  size_t kept = 0;
  uint64_t origin = 0;  // the file's offset of the buffer's first byte
  uint64_t done = 0;
  ScanResult result = progress && !progress(0) ? ScanResult::kCancelled : ScanResult::kDone;
  while (result == ScanResult::kDone) {
    size_t got = 0;
    while (got < chunk) {
      // At the scan's own offset: a descriptor handed in may share its offset with its caller's.
      const ssize_t r = ::pread(fd, buffer.data() + kept + got, chunk - got, off_t(done + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) result = ScanResult::kUnreadable;
      if (r <= 0) break;
      got += size_t(r);
    }
    if (result != ScanResult::kDone) break;
    // Reads are whole packs, so each read's packs are checked as they come.
    for (size_t at = 0; whole && at < got; at += kVideoCdPackBytes)
      whole = got - at >= kVideoCdPackBytes && IsWholePack(buffer.data() + kept + at, kVideoCdPackBytes);
    done += got;
    const bool last = got < chunk;
    const size_t available = kept + got;
    const size_t used = scanner.Parse(buffer.data(), available, last, origin);
    kept = available - used;
    origin += used;
    if (kept > 2 * 65536) {  // never: a record is at most 65,541 bytes
      scan.damagedBytes += kept;
      origin += kept;
      kept = 0;
    }
    std::memmove(buffer.data(), buffer.data() + used, kept);
    if (last) break;
    if (progress && !progress(size ? double(done) / double(size) : 1.0)) {
      result = ScanResult::kCancelled;
      break;
    }
  }
  ::close(fd);
  scanner.Finish();
  scan.discPacks = whole && result == ScanResult::kDone;
  return result;
}

}  // namespace video
