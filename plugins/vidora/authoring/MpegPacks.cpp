/*
 * Checks that a file is an MPEG program stream cut into whole packs of one sector each, and
 * gathers what authoring needs from it. ScanMpegStream reads pack by pack, using ClassifyPack for
 * the content and PackClock for the time, and fills in length, picture size, frame rate, audio and
 * the places where groups of pictures start.
 */
#include "MpegPacks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "PackLayout.h"

namespace vcdauthor {

namespace {

using video::PackHeaderBytes;

// Indexed by the sequence header's four-bit frame rate code; codes without a rate here give 0.
const double kFrameRates[16] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60,
                                0, 0, 0, 0, 0, 0, 0};

}  // namespace

// Answers the 33-bit clock in 90 kHz units, or -1 without a pack header. The bits are gathered
// around the marker bits between them; MPEG-2, told by 01 in the top two bits, places them
// differently, and its finer extension is left out.
int64_t PackClock(const uint8_t* p, size_t bytes) {
  if (PackHeaderBytes(p, bytes) == 0) return -1;
  if ((p[4] & 0xC0) == 0x40)
    return (int64_t((p[4] >> 3) & 7) << 30) | (int64_t(p[4] & 3) << 28) | (int64_t(p[5]) << 20) |
           (int64_t((p[6] >> 3) & 0x1F) << 15) | (int64_t(p[6] & 3) << 13) | (int64_t(p[7]) << 5) | (p[8] >> 3);
  return (int64_t((p[4] >> 1) & 7) << 30) | (int64_t(p[5]) << 22) | (int64_t(p[6] >> 1) << 15) |
         (int64_t(p[7]) << 7) | (p[8] >> 1);
}

PackContent ClassifyPack(const uint8_t* p, size_t bytes) {
  size_t at = PackHeaderBytes(p, bytes);
  if (at == 0) return PackContent::kOther;
  while (at + 6 <= bytes && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
    const uint8_t id = p[at + 3];
    if (id >= 0xE0 && id <= 0xEF) return PackContent::kVideo;
    if ((id >= 0xC0 && id <= 0xDF) || id == 0xBD) return PackContent::kAudio;
    if (id != 0xBB) return PackContent::kOther;  // padding and private streams
    // Steps over a system header to the packet behind it: six bytes of start code and length, plus
    // the length itself, so a length of 12 moves on by 18.
    at += 6 + ((size_t(p[at + 4]) << 8) | p[at + 5]);
  }
  return PackContent::kOther;
}

bool ScanMpegStream(const std::string& path, MpegStreamInfo& info, std::string& error, int opened) {
  info = MpegStreamInfo();
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check below then
  // refuses. A duplicated descriptor shares its position with opened, so the rewind and the reads
  // move the caller's too.
  const int fd = opened >= 0 ? ::fcntl(opened, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0 && opened >= 0) ::lseek(fd, 0, SEEK_SET);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + ": not a regular file";
    return false;
  }
  std::vector<uint8_t> pack(kPackBytes);
  bool ok = true, headerSeen = false;
  int64_t firstClock = -1;
  for (;;) {
    const ssize_t n = ::read(fd, pack.data(), kPackBytes);
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (info.packs == 0) {
      if (PackHeaderBytes(pack.data(), size_t(n)) == 0) {
        error = path + ": not an MPEG program stream";
        ok = false;
        break;
      }
      info.mpeg2 = (pack[4] & 0xC0) == 0x40;
    }
    // Each pack goes into one sector: a stream multiplexed otherwise would be cut mid-pack.
    if (size_t(n) != kPackBytes || !video::IsWholePack(pack.data(), kPackBytes)) {
      error = path + ": pack " + std::to_string(info.packs + 1) + " is not a whole pack of 2324 bytes";
      ok = false;
      break;
    }
    info.bytes += uint64_t(n);
    ++info.packs;
    const PackContent kind = ClassifyPack(pack.data(), size_t(n));
    if (kind == PackContent::kAudio) info.hasAudio = true;
    const int64_t clock = PackClock(pack.data(), size_t(n));
    if (clock >= 0) {
      if (firstClock < 0) firstClock = clock;
      // Time counts from the first pack's clock, so 90000 units later is one second; the maximum
      // keeps a clock that jumps back from shortening it.
      info.seconds = std::max(info.seconds, double(clock - firstClock) / 90000.0);
    }
    if (kind == PackContent::kVideo && clock >= 0) {
      for (ssize_t i = 0; i + 4 <= n; ++i)
        if (pack[size_t(i)] == 0 && pack[size_t(i) + 1] == 0 && pack[size_t(i) + 2] == 1 && pack[size_t(i) + 3] == 0xB8) {
          // packs already counts this pack, so its zero-based index is one less. One entry per
          // pack is enough.
          info.groupStarts.emplace_back(double(clock - firstClock) / 90000.0, info.packs - 1);
          break;
        }
    }
    if (!headerSeen && kind == PackContent::kVideo) {
      for (ssize_t i = 0; i + 8 <= n; ++i) {
        if (pack[size_t(i)] == 0 && pack[size_t(i) + 1] == 0 && pack[size_t(i) + 2] == 1 && pack[size_t(i) + 3] == 0xB3) {
          // Width and height are 12 bits each and share the middle byte: 16 01 20 in hexadecimal
          // gives 352 by 288.
          const uint8_t* h = pack.data() + i + 4;
          info.width = (h[0] << 4) | (h[1] >> 4);
          info.height = ((h[1] & 0x0F) << 8) | h[2];
          info.framesPerSecond = kFrameRates[h[3] & 0x0F];
          headerSeen = true;
          break;
        }
      }
    }
  }
  ::close(fd);
  if (ok && info.packs == 0) {
    error = path + ": empty file";
    ok = false;
  }
  if (ok && !headerSeen) {
    error = path + ": no MPEG video sequence header";
    ok = false;
  }
  return ok;
}

}  // namespace vcdauthor
