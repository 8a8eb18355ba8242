#include "DecoderBuffer.h"

#include <algorithm>

namespace video {

namespace {
// Time stamps count in 90 kHz ticks: what arrives within one tick of its time is in time.
constexpr double kTick = 1.0 / 90000;
}  // namespace

void DecoderBuffer::Arrive(uint64_t bytes, double from, double to) {
  if (bytes == 0) return;
  stretches_.push_back({total_, total_ + bytes, from, std::max(from, to)});
  total_ += bytes;
}

void DecoderBuffer::Picture(uint64_t end, double decode) { pictures_.push_back({end, decode}); }

DecoderBuffer::Result DecoderBuffer::Play(double fps) const {
  Result r;
  if (stretches_.empty()) return r;
  // When the byte at an offset arrived; offsets asked in rising order.
  size_t a = 0;
  auto arrivalOf = [&](uint64_t offset) {
    while (a + 1 < stretches_.size() && stretches_[a].end <= offset) ++a;
    const Stretch& s = stretches_[a];
    if (s.end - s.first <= 1) return s.to;
    return s.from + (s.to - s.from) * double(std::min(offset, s.end - 1) - s.first) / double(s.end - s.first - 1);
  };
  // How many bytes arrived by a time; times asked in rising order.
  size_t c = 0;
  auto arrivedBy = [&](double t) -> uint64_t {
    while (c < stretches_.size() && stretches_[c].to <= t) ++c;
    if (c == stretches_.size()) return total_;
    const Stretch& s = stretches_[c];
    if (t < s.from || s.to <= s.from) return s.first;
    return s.first + uint64_t((t - s.from) / (s.to - s.from) * double(s.end - s.first - 1)) + 1;
  };
  uint64_t removed = 0;
  double decode = -1, lastDecode = -1;
  size_t k = 0;
  auto decodeOf = [&](size_t i) {
    if (pictures_[i].decode >= 0) return pictures_[i].decode;
    return lastDecode >= 0 && fps > 0 ? lastDecode + 1 / fps : -1.0;
  };
  for (const Stretch& s : stretches_) {
    // The pictures decoded until the stretch's last byte: the buffer just before each leaves.
    for (; k < pictures_.size() && (decode = decodeOf(k)) >= 0 && decode <= s.to; ++k) {
      // A time stamp that runs back is the stream's fault; the picture leaves no earlier than the last.
      decode = std::max(decode, lastDecode);
      lastDecode = decode;
      const uint64_t end = std::min(std::max(pictures_[k].end, removed), total_);
      const uint64_t held = arrivedBy(decode);
      if (held > removed && held - removed > r.mostHeld) {
        r.mostHeld = held - removed;
        r.mostHeldBefore = int64_t(k);
      }
      if (end > 0) {
        const double last = arrivalOf(end - 1);
        if (last > decode + kTick) {
          ++r.late;
          if (r.firstLate < 0) r.firstLate = int64_t(k);
          r.lastLate = int64_t(k);
          r.latest = std::max(r.latest, last - decode);
        }
      }
      removed = end;
    }
    if (s.end > removed && s.end - removed > r.mostHeld) {
      r.mostHeld = s.end - removed;
      r.mostHeldBefore = k < pictures_.size() ? int64_t(k) : -1;
    }
  }
  return r;
}

}  // namespace video
