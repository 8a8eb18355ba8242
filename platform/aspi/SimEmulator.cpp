// The simulated CD-ROM emulator: one CD-ROM drive (target 0) that names itself the emulator in its INQUIRY
// answer and takes the vendor command 0xF0 with a 1032-byte block (tag "TSEM", operation, image path) to
// present a flat image of 2048-byte blocks (operation 2) or a disc image file (operation 3, through the
// installed opener) as its disc. It answers TEST UNIT READY, READ CAPACITY, READ(10), READ(12), READ TOC
// (formats 0 and 1), START STOP UNIT (eject) and PREVENT ALLOW MEDIUM REMOVAL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ScsiBus.h"

namespace aspi {

namespace {

constexpr DWORD kBlock = 2048;
constexpr size_t kMountBlock = 1032;
constexpr size_t kPathField = 1024;
constexpr DWORD kPreviewImage = 2, kDiscImage = 3;

DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }
void PutBe32(BYTE* p, DWORD v) {
  p[0] = BYTE(v >> 24), p[1] = BYTE(v >> 16), p[2] = BYTE(v >> 8), p[3] = BYTE(v);
}

std::mutex g_openerMutex;
EmulatorDiscOpener g_opener;

// A flat image: one data track from block 0; a last block that is not whole reads with zeros after it.
class FlatImage : public EmulatorDisc {
 public:
  FlatImage(int fd, DWORD blocks) : fd_(fd), blocks_(blocks), tracks_{EmulatorTrack{}} {}
  ~FlatImage() override { ::close(fd_); }
  const std::vector<EmulatorTrack>& Tracks() const override { return tracks_; }
  DWORD LeadOut() const override { return blocks_; }
  bool Read(DWORD first, DWORD count, BYTE* out) override {
    if (first > blocks_ || count > blocks_ - first) return false;
    const size_t bytes = size_t(count) * kBlock;
    const ssize_t got = ::pread(fd_, out, bytes, off_t(first) * kBlock);
    if (got < 0) return false;
    std::memset(out + got, 0, bytes - size_t(got));
    return true;
  }

 private:
  int fd_;
  DWORD blocks_;
  std::vector<EmulatorTrack> tracks_;
};

// A regular, non-empty file of whole or partial blocks; null otherwise.
std::unique_ptr<EmulatorDisc> OpenFlatImage(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
      uint64_t(st.st_size) / kBlock > 0xFFFFFFF0u) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::make_unique<FlatImage>(fd, DWORD((uint64_t(st.st_size) + kBlock - 1) / kBlock));
}

class EmulatorBus : public ScsiBus {
 public:
  std::string Identifier() const override { return "SIMEMULATOR"; }
  bool HasTarget(BYTE target, BYTE lun) const override { return target == 0 && lun == 0; }
  std::string DevicePath(BYTE target, BYTE lun) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return HasTarget(target, lun) ? path_ : std::string();
  }

  ExecOutcome Execute(BYTE target, BYTE lun, Direction dir, const BYTE* cdb, int cdbLength, BYTE* data, DWORD length,
                      DWORD) override {
    ExecOutcome out;
    if (!HasTarget(target, lun) || cdbLength < 6) {
      out.srbStatus = 0x04;
      out.haStat = 0x11;  // selection time-out
      return out;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    switch (cdb[0]) {
      case 0x12: {  // INQUIRY
        BYTE answer[36] = {0x05, 0x80, 0x05, 0x02, 31};
        std::memcpy(answer + 8, "VARNU   CD-ROM Emulator 1.0 ", 28);
        return DataIn(out, answer, sizeof answer, data, length, dir);
      }
      case 0x00:  // TEST UNIT READY
        return disc_ ? out : Check(out, 0x02, 0x3A, 0x00);
      case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
        return out;
      case 0x1B:  // START STOP UNIT: LoEj with Start 0 ejects
        if ((cdb[4] & 0x03) == 0x02 && disc_) {
          Unmount();
          NoteMediumChange();
        }
        return out;
      case 0xF0:
        return Mount(out, dir, data, length);
      case 0x25: {  // READ CAPACITY
        if (!disc_) return Check(out, 0x02, 0x3A, 0x00);
        BYTE answer[8];
        PutBe32(answer, disc_->LeadOut() ? disc_->LeadOut() - 1 : 0);
        PutBe32(answer + 4, kBlock);
        return DataIn(out, answer, sizeof answer, data, length, dir);
      }
      case 0x43:  // READ TOC
        if (!disc_) return Check(out, 0x02, 0x3A, 0x00);
        if (cdbLength < 10) return Check(out, 0x05, 0x24, 0x00);
        return ReadToc(out, cdb, data, length, dir);
      case 0x28:
      case 0xA8: {  // READ(10), READ(12)
        if (!disc_) return Check(out, 0x02, 0x3A, 0x00);
        const bool twelve = cdb[0] == 0xA8;
        if (cdbLength < (twelve ? 12 : 10)) return Check(out, 0x05, 0x24, 0x00);
        const DWORD first = Be32(cdb + 2);
        const DWORD count = twelve ? Be32(cdb + 6) : DWORD(cdb[7]) << 8 | cdb[8];
        if (dir != Direction::kIn || uint64_t(count) * kBlock > length) return Check(out, 0x05, 0x24, 0x00);
        const DWORD end = disc_->LeadOut();
        if (first > end || count > end - first) return Check(out, 0x05, 0x21, 0x00);
        if (count && !disc_->Read(first, count, data)) return Check(out, 0x05, 0x64, 0x00);  // not data blocks
        out.residual = length - count * kBlock;
        return out;
      }
      default:
        return Check(out, 0x05, 0x20, 0x00);  // invalid command operation code
    }
  }

 private:
  static ExecOutcome& Check(ExecOutcome& out, BYTE key, BYTE asc, BYTE ascq) {
    return SetCheckCondition(out, key, asc, ascq);
  }

  static ExecOutcome& DataIn(ExecOutcome& out, const BYTE* answer, DWORD size, BYTE* data, DWORD length,
                             Direction dir) {
    if (dir != Direction::kIn || !data) return Check(out, 0x05, 0x24, 0x00);
    const DWORD n = std::min(size, length);
    std::memcpy(data, answer, n);
    out.residual = length - n;
    return out;
  }

  // Format 0: the tracks from the one asked for and the lead-out; format 1: the first track of the last
  // session. Addresses as logical blocks (the MSF bit is not served).
  ExecOutcome& ReadToc(ExecOutcome& out, const BYTE* cdb, BYTE* data, DWORD length, Direction dir) {
    const std::vector<EmulatorTrack>& tracks = disc_->Tracks();
    const BYTE format = cdb[2] & 0x0F;
    if ((cdb[1] & 0x02) || format > 1) return Check(out, 0x05, 0x24, 0x00);
    std::vector<BYTE> answer(4);
    const auto descriptor = [&answer](BYTE control, BYTE number, DWORD start) {
      BYTE d[8] = {0, BYTE(0x10 | control), number, 0};
      PutBe32(d + 4, start);
      answer.insert(answer.end(), d, d + 8);
    };
    if (format == 1) {
      const EmulatorTrack* first = &tracks.front();
      for (const EmulatorTrack& t : tracks)
        if (t.session != first->session) first = &t;
      answer[2] = 1;
      answer[3] = tracks.back().session;
      descriptor(first->control, first->number, first->start);
    } else {
      const BYTE from = cdb[6];
      if (from > tracks.back().number && from != 0xAA) return Check(out, 0x05, 0x24, 0x00);
      answer[2] = tracks.front().number;
      answer[3] = tracks.back().number;
      for (const EmulatorTrack& t : tracks)
        if (t.number >= from && from != 0xAA) descriptor(t.control, t.number, t.start);
      descriptor(tracks.back().control, 0xAA, disc_->LeadOut());
    }
    const size_t size = answer.size() - 2;
    answer[0] = BYTE(size >> 8), answer[1] = BYTE(size);
    return DataIn(out, answer.data(), DWORD(answer.size()), data, length, dir);
  }

  // The path must end within its field and name a flat image (operation 2) or a disc image file the
  // opener can present (operation 3).
  ExecOutcome& Mount(ExecOutcome& out, Direction dir, const BYTE* block, DWORD length) {
    if (dir != Direction::kOut || !block || length < kMountBlock || std::memcmp(block, "TSEM", 4) != 0)
      return Check(out, 0x05, 0x26, 0x00);  // invalid field in parameter list
    const DWORD operation = DWORD(block[4]) | DWORD(block[5]) << 8 | DWORD(block[6]) << 16 | DWORD(block[7]) << 24;
    const char* path = reinterpret_cast<const char*>(block + 8);
    const size_t n = strnlen(path, kPathField);
    if (n == 0 || n == kPathField) return Check(out, 0x05, 0x26, 0x00);
    const std::string file(path, n);
    std::unique_ptr<EmulatorDisc> disc;
    if (operation == kPreviewImage) {
      disc = OpenFlatImage(file);
    } else if (operation == kDiscImage) {
      std::lock_guard<std::mutex> lock(g_openerMutex);
      if (g_opener) disc = g_opener(file);
    }
    if (!disc || disc->Tracks().empty()) return Check(out, 0x05, 0x26, 0x00);
    disc_ = std::move(disc);
    path_ = file;
    NoteMediumChange();
    return out;
  }

  void Unmount() {
    disc_.reset();
    path_.clear();
  }

  mutable std::mutex mutex_;
  std::unique_ptr<EmulatorDisc> disc_;
  std::string path_;
};

}  // namespace

std::shared_ptr<ScsiBus> MakeSimulatedEmulatorBus() { return std::make_shared<EmulatorBus>(); }

void SetEmulatorDiscOpener(EmulatorDiscOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerMutex);
  g_opener = std::move(opener);
}

}  // namespace aspi
