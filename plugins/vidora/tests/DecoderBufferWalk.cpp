#include "DecoderBufferWalk.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "TestEnv.h"

namespace vidora::testwalk {

namespace {

// A stretch of the video's bytes arriving evenly between two times.
struct Arrival {
  uint64_t first = 0, end = 0;  // offsets in the video's bytes
  double from = 0, to = 0;      // seconds
};

struct Picture {
  uint64_t start = 0;  // offset of its picture start code
  uint64_t end = 0;    // where the next sequence, group or picture header begins
  double decode = -1;  // seconds; -1 until known
};

double Stamp(const uint8_t* p) {
  const uint64_t v = (uint64_t(p[0] & 0x0E) << 29) | (uint64_t(p[1]) << 22) | (uint64_t(p[2] & 0xFE) << 14) |
                     (uint64_t(p[3]) << 7) | (p[4] >> 1);
  return double(v) / 90000.0;
}

constexpr double kFrameRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};

class Walker {
 public:
  explicit Walker(const std::string& bytes) : b_(reinterpret_cast<const uint8_t*>(bytes.data())), n_(bytes.size()) {}
  BufferWalk Run();

 private:
  bool Pack(size_t p, size_t& next);
  void SystemHeader(size_t p, size_t end);
  void VideoPacket(size_t p, size_t end);
  double ArrivalOf(size_t at) const { return scr_ + double(int64_t(at) - int64_t(scrByte_)) / bytesPerSecond_; }

  const uint8_t* b_;
  size_t n_;
  double scr_ = 0, bytesPerSecond_ = 0;
  size_t scrByte_ = 0;
  BufferWalk walk_;
  std::vector<Arrival> arrivals_;
  std::vector<Picture> pictures_;
  uint64_t video_ = 0;  // video bytes so far
  uint32_t code_ = 0xFFFFFFFF;
  double fps_ = 0;
  int rateCode_ = -1;  // where the sequence header's frame rate code lies ahead (bytes to go)
  // Each video packet's first byte in the video and its time stamp (-1: none, or taken by a picture).
  struct PacketStamp {
    uint64_t first = 0;
    double stamp = -1;
  };
  std::vector<PacketStamp> packets_;
  bool begun_ = false;       // the next picture's first header was seen, its picture header not yet
  double begunDecode_ = -1;  // the time stamp it took
  // The stamp of the packet in which a byte of the video lies, once.
  double StampAt(uint64_t offset) {
    for (auto k = packets_.rbegin(); k != packets_.rend(); ++k) {
      if (k->first > offset) continue;
      return std::exchange(k->stamp, -1.0);
    }
    return -1;
  }
};

bool Walker::Pack(size_t p, size_t& next) {
  if (p + 12 > n_) return false;
  const uint8_t* h = b_ + p;
  uint64_t rate = 0;
  if ((h[4] & 0xF0) == 0x20) {  // MPEG-1
    scr_ = Stamp(h + 4);
    scrByte_ = p + 8;
    rate = (uint64_t(h[9] & 0x7F) << 15) | (uint64_t(h[10]) << 7) | (h[11] >> 1);
    next = p + 12;
  } else if ((h[4] & 0xC0) == 0x40 && p + 14 <= n_) {  // MPEG-2: 33-bit base at 90 kHz, 9-bit extension
    const uint64_t base = (uint64_t(h[4] & 0x38) << 27) | (uint64_t(h[4] & 0x03) << 28) | (uint64_t(h[5]) << 20) |
                          (uint64_t(h[6] & 0xF8) << 12) | (uint64_t(h[6] & 0x03) << 13) | (uint64_t(h[7]) << 5) |
                          (h[8] >> 3);
    const uint64_t extension = (uint64_t(h[8] & 0x03) << 7) | (h[9] >> 1);
    scr_ = double(base * 300 + extension) / 27e6;
    scrByte_ = p + 9;
    rate = (uint64_t(h[10]) << 14) | (uint64_t(h[11]) << 6) | (h[12] >> 2);
    next = p + 14 + (h[13] & 7);
  } else {
    return false;
  }
  bytesPerSecond_ = double(rate) * 50;
  return rate > 0;
}

void Walker::SystemHeader(size_t p, size_t end) {
  for (size_t s = p + 12; s + 3 <= end; s += 3) {
    const uint8_t id = b_[s];
    if (id != 0xE0 && id != 0xB9) continue;
    const uint32_t bound = ((uint32_t(b_[s + 1] & 0x1F) << 8) | b_[s + 2]) * ((b_[s + 1] & 0x20) ? 1024 : 128);
    if (walk_.declaredBound && walk_.declaredBound != bound) walk_.boundsDiffer = true;
    walk_.declaredBound = bound;
  }
}

void Walker::VideoPacket(size_t p, size_t end) {
  size_t at = p + 6;
  double pts = -1, dts = -1;
  if (at < end && (b_[at] & 0xC0) == 0x80) {  // MPEG-2 PES header
    if (at + 3 > end) return;
    const uint8_t flags = b_[at + 1] >> 6;
    if (flags >= 2 && at + 8 <= end) pts = Stamp(b_ + at + 3);
    if (flags == 3 && at + 13 <= end) dts = Stamp(b_ + at + 8);
    at += 3 + b_[at + 2];
  } else {
    while (at < end && b_[at] == 0xFF) ++at;
    if (at < end && (b_[at] & 0xC0) == 0x40) at += 2;
    if (at + 5 <= end && (b_[at] & 0xF0) == 0x20) {
      pts = Stamp(b_ + at);
      at += 5;
    } else if (at + 10 <= end && (b_[at] & 0xF0) == 0x30) {
      pts = Stamp(b_ + at);
      dts = Stamp(b_ + at + 5);
      at += 10;
    } else {
      ++at;
    }
  }
  if (at >= end) return;
  arrivals_.push_back({video_, video_ + (end - at), ArrivalOf(at), ArrivalOf(end - 1)});
  // The packet's time stamp belongs to the first picture that begins in it: its first byte there (the sequence
  // and group headers before it included), though its start code ends in a later packet.
  packets_.push_back({video_, dts >= 0 ? dts : pts});
  for (size_t i = at; i < end; ++i, ++video_) {
    code_ = (code_ << 8) | b_[i];
    if (rateCode_ >= 0 && rateCode_-- == 0) fps_ = kFrameRates[std::min<size_t>(b_[i] & 0x0F, 8)];
    if ((code_ & 0xFFFFFF00) != 0x100) continue;
    const uint8_t id = b_[i];
    if (id != 0x00 && id != 0xB3 && id != 0xB8) continue;
    if (id == 0xB3) rateCode_ = 3;
    const uint64_t start = video_ - 3;
    if (!pictures_.empty() && pictures_.back().end == 0) pictures_.back().end = start;
    if (!begun_) {
      begun_ = true;
      begunDecode_ = StampAt(start);
    }
    if (id != 0x00) continue;
    Picture picture;
    picture.start = start;
    picture.decode = begunDecode_;
    begun_ = false;
    pictures_.push_back(picture);
  }
}

BufferWalk Walker::Run() {
  size_t p = 0;
  while (p + 4 <= n_) {
    if (b_[p] || b_[p + 1] || b_[p + 2] != 1) {
      ++p;
      continue;
    }
    const uint8_t id = b_[p + 3];
    if (id == 0xB9) break;
    if (id == 0xBA) {
      size_t next = 0;
      if (!Pack(p, next)) return walk_;
      walk_.read = true;
      p = next;
      continue;
    }
    if (id < 0xBB || p + 6 > n_) {
      ++p;
      continue;
    }
    const size_t end = std::min(n_, p + 6 + ((size_t(b_[p + 4]) << 8) | b_[p + 5]));
    if (id == 0xBB) SystemHeader(p, end);
    if (id == 0xE0 && bytesPerSecond_ > 0) VideoPacket(p, end);
    p = end;
  }
  if (!pictures_.empty() && pictures_.back().end == 0) pictures_.back().end = video_;
  // Pictures without a time stamp are decoded one frame after the one before.
  for (size_t k = 0; k < pictures_.size(); ++k)
    if (pictures_[k].decode < 0 && k > 0 && fps_ > 0) pictures_[k].decode = pictures_[k - 1].decode + 1 / fps_;
  walk_.pictures = int(pictures_.size());

  // The arrival time of a video byte.
  size_t a = 0;
  auto arrivalOf = [&](uint64_t offset) {
    while (a + 1 < arrivals_.size() && arrivals_[a].end <= offset) ++a;
    const Arrival& s = arrivals_[a];
    if (s.end - s.first <= 1) return s.to;
    return s.from + (s.to - s.from) * double(offset - s.first) / double(s.end - s.first - 1);
  };
  // What arrived by a time.
  size_t c = 0;
  auto arrivedBy = [&](double t) -> uint64_t {
    while (c < arrivals_.size() && arrivals_[c].to <= t) ++c;
    if (c == arrivals_.size()) return video_;
    const Arrival& s = arrivals_[c];
    if (t < s.from) return s.first;
    return s.first + uint64_t((t - s.from) / (s.to - s.from) * double(s.end - s.first - 1)) + 1;
  };
  uint64_t removed = 0;
  size_t k = 0;
  for (const Arrival& s : arrivals_) {
    // Every picture decoded while this stretch arrives: the buffer just before it leaves.
    for (; k < pictures_.size() && pictures_[k].decode >= 0 && pictures_[k].decode <= s.to; ++k) {
      const uint64_t held = arrivedBy(pictures_[k].decode);
      walk_.mostHeld = std::max(walk_.mostHeld, held > removed ? held - removed : 0);
      const double last = arrivalOf(pictures_[k].end - 1);
      if (last > pictures_[k].decode + 1.0 / 90000) {
        ++walk_.latePictures;
        walk_.latest = std::max(walk_.latest, last - pictures_[k].decode);
      }
      removed = std::max(removed, pictures_[k].end);
    }
    walk_.mostHeld = std::max(walk_.mostHeld, s.end > removed ? s.end - removed : 0);
  }
  // The pictures decoded after the last byte arrived are in time.
  return walk_;
}

}  // namespace

BufferWalk WalkVideoBuffer(const std::string& path) {
  const std::string bytes = testsupport::ReadFile(path);
  return Walker(bytes).Run();
}

}  // namespace vidora::testwalk
