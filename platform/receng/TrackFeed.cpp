#include "TrackFeed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace receng {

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

DWORD TrackFeed::Open() {
  if (!track_.dataFile) return track_.read ? 0 : 0x206;
  fd_ = open(track_.dataFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0x201;
  return 0;
}

DWORD TrackFeed::Pull(BYTE* out, DWORD bytes) {
  DWORD got = 0;
  while (got < bytes) {
    if (pendingPos_ < pending_.size()) {
      const DWORD n = DWORD(std::min<size_t>(bytes - got, pending_.size() - pendingPos_));
      std::memcpy(out + got, pending_.data() + pendingPos_, n);
      pendingPos_ += n;
      got += n;
      continue;
    }
    if (remaining_ == 0) return 0x202;
    const DWORD request = DWORD(std::min<uint64_t>(RequestBytes(blockBytes_), remaining_));
    pending_.assign(request, 0);
    pendingPos_ = 0;
    RECJOB_READ r{};
    r.size = sizeof r;
    r.flags = !started_ && restart_ ? 0x01 : 0;
    r.track = track_.number;
    r.continuation = started_ ? 1 : 0;
    r.buffer = pending_.data();
    r.requested = request;
    r.trackInfo = track_.trackInfo;
    started_ = true;
    if (track_.read(&r) == 0) return 0x203;
    pending_.resize(std::min(r.returned, request));
    if (pending_.empty()) return 0x202;
    remaining_ -= pending_.size();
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
      std::memset(out + got, 0, bytes - got);
      break;
    }
    got += DWORD(r);
  }
  remaining_ -= std::min<uint64_t>(remaining_, bytes);
  return 0;
}

}  // namespace receng
