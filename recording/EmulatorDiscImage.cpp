#include "EmulatorDiscImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ImageFile.h"
#include "ScsiBus.h"

namespace {

constexpr DWORD kBlock = 2048;

struct ImageTrack {
  int number = 0;
  DWORD start = 0, end = 0;  // first block and the block after the last
  DWORD sectorBytes = 0;     // as stored, subchannel data included
  WORD dataMode = 0;
  bool data = false;
};

// Where a stored sector's 2048 bytes of user data begin; -1 for a sector without them (Mode 2 Form 2).
int UserDataOffset(WORD dataMode, const BYTE* sector) {
  switch (dataMode) {
    case 0:
      return 0;
    case 1:  // Mode 2 Form 1 with its subheader
    case 4:  // formless Mode 2: subheader first
      return (sector[2] & 0x20) ? -1 : 8;
    case 5:  // header and the rest of the sector
      return sector[3] == 1 ? 4 : (sector[3] == 2 && !(sector[4 + 2] & 0x20)) ? 12 : -1;
    case 6:
    case 7:
    case 8:
    case 9:  // raw sectors: the header's mode byte says where the data begins
      return sector[15] == 1 ? 16 : (sector[15] == 2 && !(sector[16 + 2] & 0x20)) ? 24 : -1;
    default:
      return -1;
  }
}

class DiscImage : public aspi::EmulatorDisc {
 public:
  bool Open(const std::string& path) {
    int count = 0;
    if (!image_.Open(path.c_str()) || !image_.GetDiscInfo(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
      return false;
    // Track numbers need not follow each other: every number is asked for until all tracks are found.
    for (int n = 1; n <= 99 && tracks_.size() < size_t(std::max(count, 0)); ++n) {
      int start = 0, end = -1, session = 1;
      WORD trackMode = 0, dataMode = 0;
      BYTE control = 0, subchannel = 0;
      if (!image_.GetTrackInfo(n, &start, &end, &session, &trackMode, &dataMode, nullptr, nullptr, nullptr,
                               &subchannel, nullptr, nullptr, &control, nullptr, 0))
        continue;
      if (start < 0 || end < start || session < 1 || session > 99 ||
          (!tracks_.empty() && DWORD(start) < tracks_.back().end))
        return false;
      ImageTrack t;
      t.number = n;
      t.start = DWORD(start);
      t.end = DWORD(end) + 1;
      t.dataMode = dataMode;
      t.sectorBytes = q9d::SectorSize(dataMode, unsigned(subchannel));
      t.data = trackMode != TM_CDDA && t.sectorBytes >= kBlock;
      tracks_.push_back(t);
      toc_.push_back({BYTE(n), BYTE(session), BYTE(t.data ? 0x04 : 0x00), t.start});
    }
    return !tracks_.empty();
  }

  const std::vector<aspi::EmulatorTrack>& Tracks() const override { return toc_; }
  DWORD LeadOut() const override { return tracks_.back().end; }

  bool Read(DWORD first, DWORD count, BYTE* out) override {
    const ImageTrack* track = nullptr;
    for (const ImageTrack& t : tracks_)
      if (first >= t.start && first < t.end) track = &t;
    if (!track || !track->data || count > track->end - first) return false;
    std::vector<BYTE> sector(track->sectorBytes);
    for (DWORD i = 0; i < count; ++i) {
      if (!image_.ReadSectors(track->number, first - track->start + i, sector.data(), track->sectorBytes)) return false;
      const int offset = UserDataOffset(track->dataMode, sector.data());
      if (offset < 0 || size_t(offset) + kBlock > sector.size()) return false;
      std::memcpy(out + size_t(i) * kBlock, sector.data() + offset, kBlock);
    }
    return true;
  }

 private:
  CImageFile image_;
  std::vector<ImageTrack> tracks_;
  std::vector<aspi::EmulatorTrack> toc_;
};

}  // namespace

void RegisterEmulatorDiscImages() {
  aspi::SetEmulatorDiscOpener([](const std::string& path) -> std::unique_ptr<aspi::EmulatorDisc> {
    auto disc = std::make_unique<DiscImage>();
    if (!disc->Open(path)) return nullptr;
    return disc;
  });
}
