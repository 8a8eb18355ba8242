// Track file probing and WAVE parsing.
#include "TrackFileProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ImageFileFormat.h"
#include "PathStrings.h"
#include "RegularFile.h"
#include "ZebRecords.h"

namespace {

class ReadOnlyFile {
 public:
  // Only a regular file is read: a FIFO or device named as a track file is refused without blocking.
  explicit ReadOnlyFile(const char* path) : fd_(OpenRegularFile(path, O_RDONLY)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  uint64_t size() const {
    struct stat st;
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
  }
  bool Read(uint64_t at, void* buffer, size_t bytes) const {
    return fd_ >= 0 && ::pread(fd_, buffer, bytes, off_t(at)) == ssize_t(bytes);
  }

 private:
  int fd_;
};

constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

}  // namespace

DWORD ParseWaveFile(const char* path, DWORD* sampleRate, BOOL* not8Bit, BOOL* stereo, DWORD* dataOffset) {
  ReadOnlyFile file(path);
  const uint64_t size = file.size();
  uint8_t riff[12];
  if (!file.Read(0, riff, sizeof(riff)) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return 0;
  // The RIFF form ends at its own size or at the file's end, whichever is first.
  const uint64_t formEnd = std::min<uint64_t>(size, 8 + uint64_t(q9d::Get32(riff + 4)));
  bool haveFormat = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  uint64_t at = 12;
  for (int chunks = 0; chunks < 4096 && at + 8 <= formEnd; ++chunks) {
    uint8_t head[8];
    if (!file.Read(at, head, sizeof(head))) return 0;
    const uint64_t body = at + 8;
    const uint64_t length = q9d::Get32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      if (length < 16 || body + 16 > formEnd || !file.Read(body, fmt, sizeof(fmt))) return 0;
      channels = q9d::Get16(fmt + 2);
      rate = q9d::Get32(fmt + 4);
      bits = q9d::Get16(fmt + 14);
      haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!haveFormat || body > 0xFFFFFFFFull) return 0;
      // A data size beyond the file (a stream that was never closed) counts up to the file's end.
      const uint64_t bytes = std::min(length, formEnd - body);
      const uint64_t frameBytes = uint64_t(channels) * bits / 8;
      // Every whole frame counts: the track's last block is filled up with silence, never cut.
      const uint64_t frames = frameBytes ? std::min<uint64_t>(bytes / frameBytes, 0xFFFFFFFFull) : 0;
      if (sampleRate) *sampleRate = rate;
      if (not8Bit) *not8Bit = bits != 8;
      if (stereo) *stereo = channels == 2;
      if (dataOffset) *dataOffset = DWORD(body);
      return DWORD(frames);
    }
    at = body + length + (length & 1);
  }
  return 0;
}

BOOL ProbeTrackFile(const char* path, WORD* trackMode, WORD* dataMode, DWORD* startBlock, DWORD* blocks,
                    DWORD* dataOffset, BOOL* isWave, DWORD* sampleFrames) {
  WORD tm = 0, dm = 0;
  DWORD start = 0, count = 0, offset = 0, frames = 0;
  BOOL wave = FALSE;
  auto give = [&] {
    if (trackMode) *trackMode = tm;
    if (dataMode) *dataMode = dm;
    if (startBlock) *startBlock = start;
    if (blocks) *blocks = count;
    if (dataOffset) *dataOffset = offset;
    if (isWave) *isWave = wave;
    if (sampleFrames) *sampleFrames = frames;
  };
  give();
  ReadOnlyFile file(path);
  if (!file.ok()) return FALSE;
  const uint64_t size = file.size();

  uint8_t magic[12];
  if (file.Read(0, magic, 12) && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0) {
    DWORD rate = 0, waveOffset = 0;
    BOOL not8Bit = FALSE, isStereo = FALSE;
    const DWORD found = ParseWaveFile(path, &rate, &not8Bit, &isStereo, &waveOffset);
    if (found != 0 && rate == 44100 && not8Bit && isStereo) {
      tm = TM_CDDA;
      dm = 7;
      count = DWORD((uint64_t(found) + 587) / 588);
      offset = waveOffset;
      frames = found;
      wave = TRUE;
      give();
      return TRUE;
    }
    // Sound of another rate or form: no CD audio, and no sectors either (its header would be written as
    // data).
    return FALSE;
  }
  if (size == 0) return FALSE;
  auto blocksOf = [&](uint64_t sectorSize) { return DWORD(std::min<uint64_t>(size / sectorSize, 0xFFFFFFFFull)); };

  CString ext;
  if (size % 2048 == 0 && GetFileExtension(path, ext, FALSE) && ext.size() == 3 &&
      (ext[0] | 0x20) == 'i' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'o') {
    tm = TM_CDROM;
    dm = 0;
    count = blocksOf(2048);
    give();
    return TRUE;
  }
  if (size % 2352 == 0) {
    uint8_t sector[2352];
    if (!file.Read(0, sector, sizeof(sector))) return FALSE;
    if (std::memcmp(sector, kSync, sizeof(kSync)) == 0) {
      const bool known = sector[15] == 1 || sector[15] == 2 || sector[15] == 0x61 || sector[15] == 0x62;
      if (known) {
        start = (sector[12] | sector[13] | sector[14]) == 0 ? 150 : 0;
        tm = (sector[15] & 0x0F) == 1 ? WORD(TM_CDROM) : WORD(TM_CDXA);
        dm = sector[15] & 0x60 ? 9 : 8;
        count = blocksOf(2352);
        give();
        return TRUE;
      }
    } else {
      tm = TM_CDDA;
      dm = 7;
      count = blocksOf(2352);
      give();
      return TRUE;
    }
  }
  if (size % 2340 == 0) {
    uint8_t sector[2340];
    if (!file.Read(0, sector, sizeof(sector))) return FALSE;
    if (sector[3] == 1 || sector[3] == 2) {
      start = (sector[0] | sector[1] | sector[2]) == 0 ? 150 : 0;
      tm = sector[3] == 1 ? WORD(TM_CDROM) : WORD(TM_CDXA);
      dm = 5;
      count = blocksOf(2340);
      give();
      return TRUE;
    }
  }
  static const struct { uint32_t bytes; WORD tm, dm; } kBySize[] = {
      {2336, TM_CDXA, 4}, {2332, TM_CDXA, 3}, {2324, TM_CDXA, 2}, {2056, TM_CDXA, 1}, {2048, TM_CDROM, 0}};
  for (const auto& s : kBySize) {
    if (size % s.bytes) continue;
    tm = s.tm;
    dm = s.dm;
    count = blocksOf(s.bytes);
    give();
    return TRUE;
  }
  return FALSE;
}
