/*
 * Supplies a track's source blocks in order, from a data file or through the host's read callback.
 * Open picks the route: with a descriptor held, Next reads the file, otherwise it goes through
 * Pull, so Open must succeed before the first Next. Pull evens out the difference between request
 * size and the caller's size with a buffer that outlives the call. The padding check is static and
 * opens its own descriptor, so it never moves a feed's position.
 */
#include "TrackFeed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace receng {

// The least common multiple keeps a request whole in both units, and multiples are added until 256
// KiB is reached. 2048-byte blocks give 262144 bytes; 2352-byte blocks have a unit of 301056,
// already enough.
DWORD TrackFeed::RequestBytes(DWORD blockBytes) {
  const DWORD unit = std::lcm(blockBytes ? blockBytes : 2048, DWORD(2048));
  DWORD bytes = unit;
  while (bytes < 256 * 1024) bytes += unit;
  return bytes;
}

TrackFeed::TrackFeed(RECJOB_TRACK& track, DWORD blockBytes, DWORD blocks, bool restart)
    : track_(track), blockBytes_(blockBytes), restart_(restart), remaining_(uint64_t(blocks) * blockBytes) {}

TrackFeed::~TrackFeed() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// Where a source block of a data mode holds its user data; {0, 0} when the mode is not told apart.
std::pair<DWORD, DWORD> UserBytes(WORD dataMode, const BYTE* block) {
  switch (dataMode) {
    case 0: return {0, 2048};
    case 1: return {8, 2056};
    case 2: return {0, 2324};
    case 3: return {8, 2332};
    case 8:  // a whole sector: Mode 1, or Mode 2 Form 1 or 2 by its subheader
      if (block[15] == 1) return {16, 2064};
      if (block[15] == 2) return (block[18] & 0x20) ? std::pair<DWORD, DWORD>{24, 2348} : std::pair<DWORD, DWORD>{24, 2072};
      return {0, 0};
    default: return {0, 0};
  }
}

}  // namespace

bool TrackFeed::EndsWithEmptyBlocks(const RECJOB_TRACK& track, DWORD blockBytes, DWORD sourceBlocks, DWORD blocks) {
  if (!track.dataFile || !blockBytes || sourceBlocks < blocks) return false;
  const int fd = open(track.dataFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool empty = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               uint64_t(st.st_size) >= uint64_t(sourceBlocks) * blockBytes;
  std::vector<BYTE> block(blockBytes);
  for (DWORD k = sourceBlocks - blocks; empty && k < sourceBlocks; ++k) {
    // A short read leaves empty false, which ends the loop and the answer.
    empty = pread(fd, block.data(), blockBytes, off_t(uint64_t(k) * blockBytes)) == ssize_t(blockBytes);
    const auto [from, to] = empty ? UserBytes(track.dataMode, block.data()) : std::pair<DWORD, DWORD>{0, 0};
    empty = to > from && std::all_of(block.begin() + from, block.begin() + to, [](BYTE b) { return b == 0; });
  }
  close(fd);
  return empty;
}

DWORD TrackFeed::Open() {
  if (!track_.dataFile) return track_.read ? 0 : 0x206;
  // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can reject it. A descriptor
  // rejected here is closed by the destructor.
  fd_ = open(track_.dataFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0x201;
  return 0;
}

DWORD TrackFeed::Pull(BYTE* out, DWORD bytes) {
  DWORD got = 0;
  while (got < bytes) {
    if (pendingPos_ < pendingEnd_) {
      const DWORD n = DWORD(std::min<size_t>(bytes - got, pendingEnd_ - pendingPos_));
      std::memcpy(out + got, pending_.data() + pendingPos_, n);
      pendingPos_ += n;
      got += n;
      continue;
    }
    if (remaining_ == 0) return 0x202;
    // The last request shrinks to what is left of the source.
    const DWORD request = DWORD(std::min<uint64_t>(RequestBytes(blockBytes_), remaining_));
    // A request that fits what is wanted goes straight into the caller's buffer.
    const bool direct = bytes - got >= request;
    if (!direct && pending_.size() < request) pending_.resize(RequestBytes(blockBytes_));
    pendingPos_ = pendingEnd_ = 0;
    RECJOB_READ r{};
    r.size = sizeof r;
    r.flags = !started_ && restart_ ? 0x01 : 0;
    r.track = track_.number;
    r.continuation = started_ ? 1 : 0;
    r.buffer = direct ? out + got : pending_.data();
    r.requested = request;
    r.trackInfo = track_.trackInfo;
    // Set before the callback runs, so a cancelled first read still counts as started.
    started_ = true;
    if (track_.read(&r) == 0) return 0x203;
    // The count is capped at the request, so a larger answer can't run past the buffer or wrap
    // remaining_. A shorter one is accepted and the loop asks again.
    const DWORD returned = std::min(r.returned, request);
    if (returned == 0) return 0x202;
    remaining_ -= returned;
    if (direct) got += returned;
    else pendingEnd_ = returned;
  }
  return 0;
}

DWORD TrackFeed::Next(BYTE* out, DWORD blocks) {
  const DWORD bytes = blocks * blockBytes_;
  if (fd_ < 0) return Pull(out, bytes);
  DWORD got = 0;
  while (got < bytes) {
    const ssize_t r = read(fd_, out + got, bytes - got);
    if (r < 0) return 0x202;
    if (r == 0) {
      // A file whose last block is short: its length was counted in whole blocks.
      if (bytes - got >= blockBytes_) return 0x202;
      // Less than a block is missing here: with 2048-byte blocks, 20480 wanted and 19000 read, the
      // last 1480 bytes become zeros.
      std::memset(out + got, 0, bytes - got);
      break;
    }
    got += DWORD(r);
  }
  remaining_ -= std::min<uint64_t>(remaining_, bytes);
  return 0;
}

}  // namespace receng
