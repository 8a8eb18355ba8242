// The simulated CD-ROM emulator: one CD-ROM drive (target 0) that names itself the emulator in its INQUIRY
// answer and takes the vendor command 0xF0 with a 1032-byte block (tag "TSEM", operation, image path) to
// present a flat image of 2048-byte blocks as its disc. It answers TEST UNIT READY, READ CAPACITY, READ(10),
// READ(12), READ TOC (format 0), START STOP UNIT (eject) and PREVENT ALLOW MEDIUM REMOVAL.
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

DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }
void PutBe32(BYTE* p, DWORD v) {
  p[0] = BYTE(v >> 24), p[1] = BYTE(v >> 16), p[2] = BYTE(v >> 8), p[3] = BYTE(v);
}

class EmulatorBus : public ScsiBus {
 public:
  ~EmulatorBus() override { Unmount(); }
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
        return fd_ >= 0 ? out : Check(out, 0x02, 0x3A, 0x00);
      case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
        return out;
      case 0x1B:  // START STOP UNIT: LoEj with Start 0 ejects
        if ((cdb[4] & 0x03) == 0x02 && fd_ >= 0) {
          Unmount();
          NoteMediumChange();
        }
        return out;
      case 0xF0:
        return Mount(out, dir, data, length);
      case 0x25: {  // READ CAPACITY
        if (fd_ < 0) return Check(out, 0x02, 0x3A, 0x00);
        BYTE answer[8];
        PutBe32(answer, blocks_ ? blocks_ - 1 : 0);
        PutBe32(answer + 4, kBlock);
        return DataIn(out, answer, sizeof answer, data, length, dir);
      }
      case 0x43: {  // READ TOC, format 0: one data track and the lead-out
        if (fd_ < 0) return Check(out, 0x02, 0x3A, 0x00);
        BYTE answer[20] = {0, 18, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0, 0, 0x14, 0xAA, 0};
        PutBe32(answer + 16, blocks_);
        return DataIn(out, answer, sizeof answer, data, length, dir);
      }
      case 0x28:
      case 0xA8: {  // READ(10), READ(12)
        if (fd_ < 0) return Check(out, 0x02, 0x3A, 0x00);
        const bool twelve = cdb[0] == 0xA8;
        if (cdbLength < (twelve ? 12 : 10)) return Check(out, 0x05, 0x24, 0x00);
        const DWORD first = Be32(cdb + 2);
        const DWORD count = twelve ? Be32(cdb + 6) : DWORD(cdb[7]) << 8 | cdb[8];
        if (dir != Direction::kIn || uint64_t(count) * kBlock > length) return Check(out, 0x05, 0x24, 0x00);
        if (first > blocks_ || count > blocks_ - first) return Check(out, 0x05, 0x21, 0x00);
        const size_t bytes = size_t(count) * kBlock;
        const ssize_t got = ::pread(fd_, data, bytes, off_t(first) * kBlock);
        if (got < 0) return Check(out, 0x03, 0x11, 0x00);
        std::memset(data + got, 0, bytes - size_t(got));  // the last block of an image that is not whole
        out.residual = length - DWORD(bytes);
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

  // The path must end within its field; the file must be a regular file of whole or partial blocks.
  ExecOutcome& Mount(ExecOutcome& out, Direction dir, const BYTE* block, DWORD length) {
    if (dir != Direction::kOut || !block || length < kMountBlock || std::memcmp(block, "TSEM", 4) != 0)
      return Check(out, 0x05, 0x26, 0x00);  // invalid field in parameter list
    const DWORD operation = DWORD(block[4]) | DWORD(block[5]) << 8 | DWORD(block[6]) << 16 | DWORD(block[7]) << 24;
    const char* path = reinterpret_cast<const char*>(block + 8);
    const size_t n = strnlen(path, kPathField);
    // Operation 2 (a data-disc preview) is a flat image; other images are not served by this emulator.
    if (operation != 2 || n == 0 || n == kPathField) return Check(out, 0x05, 0x26, 0x00);
    const int fd = ::open(std::string(path, n).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        uint64_t(st.st_size) / kBlock > 0xFFFFFFF0u) {
      if (fd >= 0) ::close(fd);
      return Check(out, 0x05, 0x26, 0x00);
    }
    Unmount();
    fd_ = fd;
    path_.assign(path, n);
    blocks_ = DWORD((uint64_t(st.st_size) + kBlock - 1) / kBlock);
    NoteMediumChange();
    return out;
  }

  void Unmount() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    blocks_ = 0;
    path_.clear();
  }

  mutable std::mutex mutex_;
  int fd_ = -1;
  DWORD blocks_ = 0;
  std::string path_;
};

}  // namespace

std::shared_ptr<ScsiBus> MakeSimulatedEmulatorBus() { return std::make_shared<EmulatorBus>(); }

}  // namespace aspi
