#include "ImageFileBinCue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "ImageFile.h"
#include "OutputFile.h"
#include "ZebRecords.h"

namespace {

constexpr int kSectorBytes = 2352;
constexpr int kChunkSectors = 64;

std::string Msf(long lba) {
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", lba / 4500, lba / 75 % 60, lba % 75);
  return text;
}

const char* CueMode(const BinCueTrack& t) {
  return t.trackMode == TM_CDDA ? "AUDIO" : t.trackMode == TM_CDROM ? "MODE1/2352" : "MODE2/2352";
}

// Every output goes through the program's one writer: beside its name, renamed over it when whole, and
// never in place of a device or FIFO.
bool WriteBeside(const std::string& path, const std::function<bool(std::FILE*)>& body, std::string& error) {
  return fileplace::WriteOutput(path, body, error);
}

bool ReadLayout(CImageFile& image, const std::string& name, std::vector<BinCueTrack>& tracks, std::string& error) {
  int count = 0;
  if (!image.GetDiscInfo(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) || count <= 0) {
    error = name + ": no tracks";
    return false;
  }
  for (int n = 1; n <= count; ++n) {
    BinCueTrack t;
    t.number = n;
    int start = 0, end = -1;
    if (!image.GetTrackInfo(n, &start, &end, nullptr, &t.trackMode, &t.dataMode, &t.pregap, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, 0) ||
        end < start) {
      error = name + ": track " + std::to_string(n) + " cannot be read";
      return false;
    }
    if (t.dataMode != 7 && t.dataMode != 8) {
      error = name + ": track " + std::to_string(n) + " holds no whole 2352-byte sectors (data mode " +
              std::to_string(t.dataMode) + ")";
      return false;
    }
    t.blocks = end - start + 1;
    tracks.push_back(t);
  }
  return true;
}

// An image that did not open, named with what is wrong with it.
std::string RefusalOf(const CImageFile& image, const std::string& path) {
  const CString why = image.GetFaultText();
  return path + ": not a disc image that can be read: " + (why.empty() ? image.GetLastError() : why);
}

}  // namespace

bool ExportImageFileAsBinCue(const std::string& imagePath, const std::string& bin, const std::string& cue,
                             std::string& error, std::vector<BinCueTrack>* layout) {
  CImageFile image;
  if (!image.Open(imagePath.c_str())) {
    error = RefusalOf(image, imagePath);
    return false;
  }
  std::vector<BinCueTrack> tracks;
  if (!ReadLayout(image, imagePath, tracks, error)) return false;

  const size_t slash = bin.find_last_of('/');
  std::string sheet = "FILE \"" + bin.substr(slash == std::string::npos ? 0 : slash + 1) + "\" BINARY\n";
  const bool written = WriteBeside(bin, [&](std::FILE* file) {
    std::vector<char> buffer(size_t(kChunkSectors) * kSectorBytes);
    long lba = 0;
    for (const BinCueTrack& t : tracks) {
      char line[64];
      std::snprintf(line, sizeof line, "  TRACK %02d %s\n", t.number, CueMode(t));
      sheet += line;
      if (t.pregap > 0) {
        sheet += "    INDEX 00 " + Msf(lba) + "\n";
        std::memset(buffer.data(), 0, buffer.size());
        for (int left = t.pregap; left > 0; left -= kChunkSectors) {
          const size_t n = size_t(left < kChunkSectors ? left : kChunkSectors);
          if (std::fwrite(buffer.data(), kSectorBytes, n, file) != n) return false;
        }
        lba += t.pregap;
      }
      sheet += "    INDEX 01 " + Msf(lba) + "\n";
      for (int block = 0; block < t.blocks; block += kChunkSectors) {
        const size_t n = size_t(t.blocks - block < kChunkSectors ? t.blocks - block : kChunkSectors);
        if (!image.ReadSectors(t.number, DWORD(block), buffer.data(), DWORD(n * kSectorBytes))) {
          error = imagePath + ": track " + std::to_string(t.number) + " cannot be read at block " +
                  std::to_string(block);
          return false;
        }
        if (std::fwrite(buffer.data(), kSectorBytes, n, file) != n) return false;
      }
      lba += t.blocks;
    }
    return true;
  }, error);
  if (!written) return false;
  if (!WriteBeside(cue, [&](std::FILE* file) { return std::fputs(sheet.c_str(), file) >= 0; }, error)) {
    ::unlink(bin.c_str());
    return false;
  }
  if (layout) *layout = tracks;
  return true;
}

bool ExportDataTrackUserData(const std::string& imagePath, int track, const std::string& out, std::string& error,
                             int* blocksWritten) {
  CImageFile image;
  if (!image.Open(imagePath.c_str())) {
    error = RefusalOf(image, imagePath);
    return false;
  }
  int count = 0, start = 0, end = -1;
  WORD trackMode = 0, dataMode = 0;
  if (!image.GetDiscInfo(&count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) || track < 1 ||
      track > count) {
    error = imagePath + ": no track " + std::to_string(track);
    return false;
  }
  if (!image.GetTrackInfo(track, &start, &end, nullptr, &trackMode, &dataMode, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, 0) ||
      end < start) {
    error = imagePath + ": track " + std::to_string(track) + " cannot be read";
    return false;
  }
  const DWORD sectorBytes = GetDataModeBlockSize(dataMode);
  if (trackMode == TM_CDDA || (sectorBytes != 2048 && sectorBytes != 2336 && sectorBytes != kSectorBytes)) {
    error = imagePath + ": track " + std::to_string(track) + " is not a data track of whole blocks";
    return false;
  }
  const int blocks = end - start + 1;  // the end is the track's last block
  const bool written = WriteBeside(out, [&](std::FILE* file) {
    std::vector<unsigned char> buffer(size_t(kChunkSectors) * sectorBytes);
    for (int block = 0; block < blocks; block += kChunkSectors) {
      const int n = blocks - block < kChunkSectors ? blocks - block : kChunkSectors;
      if (!image.ReadSectors(track, DWORD(block), buffer.data(), DWORD(n) * sectorBytes)) {
        error = imagePath + ": track " + std::to_string(track) + " cannot be read at block " + std::to_string(block);
        return false;
      }
      for (int k = 0; k < n; ++k) {
        const unsigned char* sector = buffer.data() + size_t(k) * sectorBytes;
        // Raw sectors: the header's mode byte says where the user data begins; formless Mode 2 blocks
        // carry the subheader first.
        const size_t offset = sectorBytes == 2048 ? 0 : sectorBytes == 2336 ? 8 : sector[15] == 1 ? 16 : 24;
        if (std::fwrite(sector + offset, 2048, 1, file) != 1) return false;
      }
    }
    return true;
  }, error);
  if (written && blocksWritten) *blocksWritten = blocks;
  return written;
}
