// Track file probing and WAVE parsing.
#include "TrackFileProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ImageFileFormat.h"
#include "PathStrings.h"
#include "RecordingTextIds.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "ZebRecords.h"

namespace {

bool ReadAt(int fd, uint64_t at, void* buffer, size_t bytes) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, out, bytes, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    at += uint64_t(n);
    bytes -= size_t(n);
  }
  return true;
}

uint64_t SizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

class ReadOnlyFile {
 public:
  // Only a regular file is read: a FIFO or device named as a track file is refused without blocking.
  explicit ReadOnlyFile(const char* path) : fd_(OpenRegularFile(path, O_RDONLY, FileKind::Regular, &why_)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  OpenRefusal why() const { return why_; }

 private:
  OpenRefusal why_ = OpenRefusal::None;
  int fd_;
};

constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// The standard subformat GUIDs of WAVE_FORMAT_EXTENSIBLE end so; their first two bytes are the format tag.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagALaw = 6, kTagMuLaw = 7, kTagExtensible = 0xFFFE;

struct WaveData {
  WaveForm form;
  bool haveFormat = false, haveData = false;
  uint64_t dataOffset = 0, frames = 0;
};

// Walks the chunks of a RIFF WAVE file; false when the file is no RIFF WAVE file.
bool WalkWave(int fd, uint64_t size, WaveData& out) {
  uint8_t riff[12];
  if (!ReadAt(fd, 0, riff, sizeof(riff)) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  // The RIFF form ends at its own size or at the file's end, whichever is first.
  const uint64_t formEnd = std::min<uint64_t>(size, 8 + uint64_t(q9d::Get32(riff + 4)));
  uint64_t at = 12;
  for (int chunks = 0; chunks < 4096 && at + 8 <= formEnd; ++chunks) {
    uint8_t head[8];
    if (!ReadAt(fd, at, head, sizeof(head))) return true;
    const uint64_t body = at + 8;
    const uint64_t length = q9d::Get32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      uint8_t fmt[40] = {};
      if (length < 16 || body + 16 > formEnd || !ReadAt(fd, body, fmt, 16)) return true;
      WaveForm& f = out.form;
      f.tag = q9d::Get16(fmt);
      f.channels = q9d::Get16(fmt + 2);
      f.rate = q9d::Get32(fmt + 4);
      f.bits = q9d::Get16(fmt + 14);
      if (f.tag == kTagExtensible) {
        // The real format is the subformat's; without a whole extension the form is unknown.
        f.extensible = true;
        f.knownSubformat = false;
        if (length >= 40 && body + 40 <= formEnd && ReadAt(fd, body + 16, fmt + 16, 24) && q9d::Get16(fmt + 16) >= 22) {
          f.validBits = q9d::Get16(fmt + 18);
          f.tag = q9d::Get16(fmt + 24);
          f.knownSubformat = std::memcmp(fmt + 26, kSubformatTail, sizeof(kSubformatTail)) == 0;
        }
      }
      out.haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!out.haveFormat || body > 0xFFFFFFFFull) return true;
      // A data size beyond the file (a stream that was never closed) counts up to the file's end.
      const uint64_t bytes = std::min(length, formEnd - body);
      const uint64_t frameBytes = uint64_t(out.form.channels) * out.form.bits / 8;
      // Every whole frame counts: the track's last block is filled up with silence, never cut.
      out.frames = frameBytes ? std::min<uint64_t>(bytes / frameBytes, 0xFFFFFFFFull) : 0;
      out.dataOffset = body;
      out.haveData = true;
      return true;
    }
    at = body + length + (length & 1);
  }
  return true;
}

// The volume recognition area of a cooked image starts at its 17th sector: an ISO 9660 volume descriptor
// ("CD001") or an entry of the UDF recognition sequence ("BEA01", "NSR02", "NSR03").
bool HasVolumeDescriptor(int fd, uint64_t size) {
  constexpr uint64_t kAt = 16 * 2048;
  uint8_t head[6];
  if (size < kAt + 2048 || !ReadAt(fd, kAt, head, sizeof(head))) return false;
  for (const char* id : {"CD001", "BEA01", "NSR02", "NSR03"})
    if (std::memcmp(head + 1, id, 5) == 0) return true;
  return false;
}

bool IsIsoName(const char* name) {
  CString ext;
  return name && GetFileExtension(name, ext, FALSE) && ext.size() == 3 && (ext[0] | 0x20) == 'i' &&
         (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'o';
}

// The kind of sound a format tag holds, for the message.
CString EncodingText(const WaveForm& f) {
  switch (f.tag) {
    case kTagPcm: return LoadResString(IDS_WAVE_INTEGER_PCM);
    case kTagFloat: return LoadResString(IDS_WAVE_FLOAT);
    case kTagALaw: return LoadResString(IDS_WAVE_ALAW);
    case kTagMuLaw: return LoadResString(IDS_WAVE_MULAW);
    case 2: case 0x11: return LoadResString(IDS_WAVE_ADPCM);
    default: {
      char tag[16];
      std::snprintf(tag, sizeof(tag), "0x%04X", unsigned(f.tag));
      return FormatMessageText(LoadResString(IDS_WAVE_OTHER_FORMAT), {tag});
    }
  }
}

}  // namespace

bool WaveForm::IsCdAudio() const {
  return tag == kTagPcm && knownSubformat && channels == 2 && rate == 44100 && bits == 16 &&
         (!extensible || validBits == 0 || validBits == 16);
}

TrackFileKind ClassifyTrackFile(int fd, const char* name) {
  TrackFileKind k;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return k;
  if (!S_ISREG(st.st_mode)) {
    k.refusal = TrackFileRefusal::kNotRegular;
    return k;
  }
  const uint64_t size = uint64_t(st.st_size);
  k.size = size;
  k.refusal = TrackFileRefusal::kNone;
  auto take = [&](WORD tm, WORD dm, DWORD start, uint64_t sectorSize, bool self) {
    k.trackMode = tm;
    k.dataMode = dm;
    k.startBlock = start;
    k.blocks = DWORD(std::min<uint64_t>(size / sectorSize, 0xFFFFFFFFull));
    k.selfDescribed = self;
    return k;
  };

  WaveData wave;
  if (WalkWave(fd, size, wave)) {
    // A WAVE file is sound: CD audio as it stands, or no track at all (its header would be written as
    // data, its samples as noise).
    k.wave = wave.form;
    k.selfDescribed = true;
    if (!wave.haveFormat || !wave.haveData) {
      k.refusal = TrackFileRefusal::kBadWave;
    } else if (!wave.form.IsCdAudio()) {
      k.refusal = TrackFileRefusal::kWaveNotCdAudio;
    } else if (wave.frames == 0) {
      k.refusal = TrackFileRefusal::kBadWave;
    } else {
      k.trackMode = TM_CDDA;
      k.dataMode = 7;
      k.blocks = DWORD((wave.frames + 587) / 588);
      k.dataOffset = DWORD(wave.dataOffset);
      k.sampleFrames = DWORD(wave.frames);
      k.isWave = true;
      return k;
    }
    return k;
  }
  if (size == 0) {
    k.refusal = TrackFileRefusal::kEmpty;
    return k;
  }
  // A volume descriptor where a data track's file system starts says the sectors are data, whatever the name.
  if (size % 2048 == 0 && HasVolumeDescriptor(fd, size)) return take(TM_CDROM, 0, 0, 2048, true);
  if (size % 2048 == 0 && IsIsoName(name)) return take(TM_CDROM, 0, 0, 2048, false);
  if (size % 2352 == 0) {
    uint8_t sector[2352];
    if (!ReadAt(fd, 0, sector, sizeof(sector))) {
      k.refusal = TrackFileRefusal::kCannotOpen;
      return k;
    }
    if (std::memcmp(sector, kSync, sizeof(kSync)) == 0) {
      const uint8_t mode = sector[15];
      if (mode == 1 || mode == 2 || mode == 0x61 || mode == 0x62)
        return take((mode & 0x0F) == 1 ? WORD(TM_CDROM) : WORD(TM_CDXA), mode & 0x60 ? 9 : 8,
                    (sector[12] | sector[13] | sector[14]) == 0 ? 150 : 0, 2352, true);
    } else {
      return take(TM_CDDA, 7, 0, 2352, false);
    }
  }
  if (size % 2340 == 0) {
    uint8_t sector[2340];
    if (!ReadAt(fd, 0, sector, sizeof(sector))) {
      k.refusal = TrackFileRefusal::kCannotOpen;
      return k;
    }
    if (sector[3] == 1 || sector[3] == 2)
      return take(sector[3] == 1 ? WORD(TM_CDROM) : WORD(TM_CDXA), 5, (sector[0] | sector[1] | sector[2]) == 0 ? 150 : 0,
                  2340, true);
  }
  static const struct { uint32_t bytes; WORD tm, dm; } kBySize[] = {
      {2336, TM_CDXA, 4}, {2332, TM_CDXA, 3}, {2324, TM_CDXA, 2}, {2056, TM_CDXA, 1}, {2048, TM_CDROM, 0}};
  for (const auto& s : kBySize)
    if (size % s.bytes == 0) return take(s.tm, s.dm, 0, s.bytes, false);
  k.refusal = TrackFileRefusal::kUnknownSize;
  return k;
}

TrackFileKind ClassifyTrackFile(const char* path) {
  ReadOnlyFile file(path);
  if (file.fd() < 0) {
    TrackFileKind k;
    k.refusal = file.why() == OpenRefusal::NotRegular ? TrackFileRefusal::kNotRegular : TrackFileRefusal::kCannotOpen;
    return k;
  }
  return ClassifyTrackFile(file.fd(), path);
}

TrackFileKind KindForTrack(const TrackFileKind& kind, WORD trackMode, WORD dataMode) {
  if (kind.refusal != TrackFileRefusal::kUnknownSize || trackMode != TM_CDDA || (dataMode != 6 && dataMode != 7))
    return kind;
  // Headerless sound ends where its samples end: the last block is a part one, filled up with silence.
  TrackFileKind audio = kind;
  audio.refusal = TrackFileRefusal::kNone;
  audio.trackMode = TM_CDDA;
  audio.dataMode = dataMode;
  audio.startBlock = 0;
  audio.blocks = DWORD(std::min<uint64_t>((kind.size + 2351) / 2352, 0xFFFFFFFFull));
  return audio;
}

bool RecordFitsFile(const TrackFileKind& kind, WORD trackMode, WORD dataMode, BYTE subMode) {
  if (!kind.ok()) return true;  // nothing to fit: the file is refused on its own
  const bool soundFile = kind.trackMode == TM_CDDA;
  // Sound has no header: a file whose bytes do not say they are data sectors can hold it, whatever its size.
  if (trackMode == TM_CDDA) return (soundFile || !kind.selfDescribed) && (dataMode == 6 || dataMode == 7);
  // A data track: never from sound, and its sectors must be whole blocks of the file; sectors whose own
  // header says what they are are read as such.
  if (soundFile && (kind.isWave || dataMode >= 6)) return false;
  if (trackMode > TM_CDI || dataMode == 6 || dataMode == 7) return false;
  if (kind.selfDescribed && (dataMode != kind.dataMode || (trackMode == TM_CDROM) != (kind.trackMode == TM_CDROM)))
    return false;
  const uint32_t sector = q9d::SectorSize(dataMode, subMode);
  return sector != 0 && dataMode < 10 && kind.size % sector == 0;
}

void FitRecordToFile(const TrackFileKind& kind, WORD& trackMode, WORD& dataMode, BYTE subMode) {
  if (!kind.ok() || RecordFitsFile(kind, trackMode, dataMode, subMode)) return;
  trackMode = kind.trackMode;
  dataMode = kind.dataMode;
}

CString TrackFileRefusalText(const CString& path, const TrackFileKind& kind) {
  switch (kind.refusal) {
    case TrackFileRefusal::kNone: return CString();
    case TrackFileRefusal::kCannotOpen: return LoadResString(IDS_ERROR_OPENING_FILE) + path;
    case TrackFileRefusal::kWaveNotCdAudio: {
      const WaveForm& f = kind.wave;
      const unsigned bits = f.extensible && f.validBits && f.validBits < f.bits ? f.validBits : f.bits;
      return FormatMessageText(LoadResString(IDS_WAVE_NOT_CD_AUDIO),
                               {path, EncodingText(f), std::to_string(bits), std::to_string(f.channels),
                                std::to_string(f.rate)});
    }
    default: return FormatMessageText(LoadResString(IDS_TRACK_FILE_UNKNOWN), {path});
  }
}

DWORD ParseWaveFile(const char* path, DWORD* sampleRate, BOOL* not8Bit, BOOL* stereo, DWORD* dataOffset) {
  ReadOnlyFile file(path);
  if (file.fd() < 0) return 0;
  WaveData wave;
  if (!WalkWave(file.fd(), SizeOf(file.fd()), wave) || !wave.haveData) return 0;
  if (sampleRate) *sampleRate = wave.form.rate;
  if (not8Bit) *not8Bit = wave.form.bits != 8;
  if (stereo) *stereo = wave.form.channels == 2;
  if (dataOffset) *dataOffset = DWORD(wave.dataOffset);
  return DWORD(wave.frames);
}

BOOL ProbeTrackFile(const char* path, WORD* trackMode, WORD* dataMode, DWORD* startBlock, DWORD* blocks,
                    DWORD* dataOffset, BOOL* isWave, DWORD* sampleFrames) {
  TrackFileKind k = ClassifyTrackFile(path);
  if (!k.ok()) k = TrackFileKind();
  if (trackMode) *trackMode = k.trackMode;
  if (dataMode) *dataMode = k.dataMode;
  if (startBlock) *startBlock = k.startBlock;
  if (blocks) *blocks = k.blocks;
  if (dataOffset) *dataOffset = k.dataOffset;
  if (isWave) *isWave = k.isWave;
  if (sampleFrames) *sampleFrames = k.sampleFrames;
  return k.ok();
}
