#include "StreamScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "PackLayout.h"

namespace video {

namespace {

class Scanner {
 public:
  Scanner(int videoStreamId, StreamScan& scan) : videoId_(videoStreamId), scan_(scan) {}
  // Parses what it can of data[0, size); returns how many bytes it consumed. At the end of the file
  // (last) everything is consumed.
  size_t Parse(const uint8_t* data, size_t size, bool last);
  // The last picture's bytes, after the last read.
  void Finish();

 private:
  bool IsVideo(uint8_t id) const { return videoId_ >= 0xE0 && videoId_ <= 0xEF ? id == videoId_ : (id & 0xF0) == 0xE0; }
  void CountPayload(const uint8_t* packet, size_t bytes);
  void SplitPictures(const uint8_t* payload, size_t bytes);
  int videoId_;
  StreamScan& scan_;
  uint32_t code_ = 0xFFFFFFFF;  // the last four bytes of the video, across packets
  uint64_t pictureStart_ = 0;   // where the picture being counted began in the video's bytes
  bool inPicture_ = false;      // its picture header was seen
};

// A picture ends where the next sequence, group or picture header begins.
void Scanner::SplitPictures(const uint8_t* p, size_t bytes) {
  const uint64_t base = scan_.videoBytes;
  for (size_t i = 0; i < bytes; ++i) {
    code_ = (code_ << 8) | p[i];
    if ((code_ & 0xFFFFFF00) != 0x100) continue;
    const uint8_t id = p[i];
    if (id != 0x00 && id != 0xB3 && id != 0xB8) continue;
    const uint64_t start = base + i - 3;  // where its start code began (it may lie in an earlier packet)
    if (inPicture_) {
      scan_.pictureBytes.push_back(uint32_t(std::min<uint64_t>(start - pictureStart_, UINT32_MAX)));
      pictureStart_ = start;
      inPicture_ = false;
    }
    if (id == 0x00) inPicture_ = true;
  }
}

void Scanner::Finish() {
  if (inPicture_) scan_.pictureBytes.push_back(uint32_t(std::min<uint64_t>(scan_.videoBytes - pictureStart_, UINT32_MAX)));
  inPicture_ = false;
}

// The PES header of an MPEG-1 or MPEG-2 video packet, then its payload.
void Scanner::CountPayload(const uint8_t* p, size_t bytes) {
  size_t at = 6;
  if (at < bytes && (p[at] & 0xC0) == 0x80) {  // MPEG-2
    if (at + 3 > bytes) return;
    at += 3 + p[at + 2];
  } else {
    while (at < bytes && p[at] == 0xFF) ++at;
    if (at < bytes && (p[at] & 0xC0) == 0x40) at += 2;
    if (at < bytes) {
      if ((p[at] & 0xF0) == 0x20) at += 5;
      else if ((p[at] & 0xF0) == 0x30) at += 10;
      else ++at;  // 0x0F: no time stamps
    }
  }
  if (at >= bytes) return;
  SplitPictures(p + at, bytes - at);
  scan_.videoBytes += bytes - at;
}

size_t Scanner::Parse(const uint8_t* b, size_t n, bool last) {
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
        const uint8_t* h = b + p;
        const uint64_t rate = header == 12 ? (uint64_t(h[9] & 0x7F) << 15) | (uint64_t(h[10]) << 7) | (h[11] >> 1)
                                           : (uint64_t(h[10]) << 14) | (uint64_t(h[11]) << 6) | (h[12] >> 2);
        scan_.muxRate = std::max(scan_.muxRate, rate * 400);  // in units of 50 bytes a second
        p += header;
        continue;
      }
      if (n - p < 6) return last ? cut() : p;
      const size_t bytes = 6 + ((size_t(b[p + 4]) << 8) | b[p + 5]);
      if (n - p < bytes) return last ? cut() : p;
      if (IsVideo(id)) CountPayload(b + p, bytes);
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
                             const std::function<bool(double)>& progress) {
  scan = StreamScan();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  uint64_t done = 0;
  ScanResult result = progress && !progress(0) ? ScanResult::kCancelled : ScanResult::kDone;
  while (result == ScanResult::kDone) {
    size_t got = 0;
    while (got < chunk) {
      const ssize_t r = ::read(fd, buffer.data() + kept + got, chunk - got);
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
    const size_t used = scanner.Parse(buffer.data(), available, last);
    kept = available - used;
    if (kept > 2 * 65536) {  // never: a record is at most 65,541 bytes
      scan.damagedBytes += kept;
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
