// A track's source blocks: read from its data file, or pulled from the host through the track's read
// callback in requests of one constant size (a multiple of the block size and of 2048 bytes).
#pragma once

#include <vector>

#include "recjob.h"

namespace receng {

class TrackFeed {
 public:
  // blockBytes: bytes of one source block; blocks: how many the track's source holds. restart: ask the
  // host to start the track from its beginning.
  TrackFeed(RECJOB_TRACK& track, DWORD blockBytes, DWORD blocks, bool restart);
  ~TrackFeed();
  TrackFeed(const TrackFeed&) = delete;
  TrackFeed& operator=(const TrackFeed&) = delete;

  // Opens the data file when the track has one (a regular file, not followed through a link); 0x201
  // when it cannot be opened.
  DWORD Open();
  // The next blocks into out (blocks × blockBytes); 0x203 when the host cancels, 0x202 when the data
  // ends early or cannot be read.
  DWORD Next(BYTE* out, DWORD blocks);
  // Whether the host has been asked for data (it then holds a source until told the job ended).
  bool Started() const { return started_; }

  // Bytes a read request asks for with this block size.
  static DWORD RequestBytes(DWORD blockBytes);
  // Whether the track's data file ends with so many blocks that carry no user data (a data track whose
  // image is padded). False for data that comes through the host and for modes whose blocks it cannot tell.
  static bool EndsWithEmptyBlocks(const RECJOB_TRACK& track, DWORD blockBytes, DWORD sourceBlocks, DWORD blocks);

 private:
  DWORD Pull(BYTE* out, DWORD bytes);

  RECJOB_TRACK& track_;
  DWORD blockBytes_;
  bool restart_;
  int fd_ = -1;
  uint64_t remaining_;  // source bytes not yet requested or read
  bool started_ = false;
  std::vector<BYTE> pending_;  // what the host handed out last (allocated once)
  size_t pendingEnd_ = 0;      // bytes of it that are data
  size_t pendingPos_ = 0;      // bytes of it already taken
};

}  // namespace receng
