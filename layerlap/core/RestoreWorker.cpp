#include "RestoreWorker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "FilePlace.h"
#include "LayerlapLabels.h"
#include "LayerlapTextIds.h"
#include "PartOnDisc.h"
#include "ResStrings.h"
#include "RunFolder.h"

namespace {

// A string-table text with its marks ("%s", "%d", "%i") filled in turn. Each mark is looked for after the
// values already put in, so a name that itself holds a mark stays as it is.
std::string FillMarks(std::string text, std::initializer_list<std::pair<const char*, std::string>> values) {
  size_t from = 0;
  for (const auto& [mark, value] : values) {
    const size_t at = text.find(mark, from);
    if (at == std::string::npos) continue;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

using fileplace::FolderOf;

constexpr size_t kCopyBlock = 0x10000;
constexpr uint64_t kMiB = uint64_t(1) << 20;

// A label as one file name: separators, dots at the start and control characters replaced.
std::string SafeFileName(const std::string& label) {
  std::string out;
  for (char c : label) {
    const unsigned char u = static_cast<unsigned char>(c);
    out += (u < 0x20 || c == '/' || c == '\\' || c == ':') ? '_' : c;
  }
  while (!out.empty() && out.front() == '.') out.front() = '_';
  return out.empty() ? std::string("disc") : out.substr(0, 200);
}

class Restore {
 public:
  Restore(const CSplitFileEntry& selected, const std::string& destination, RestoreContext& c)
      : current_(selected), selected_(selected), destination_(destination), c_(c), ui_(*c.ui) {}
  ~Restore() {
    if (fd_ >= 0 && !work_.empty() && fileplace::StillTheFile(folderFd_, work_, fd_))
      ::unlinkat(folderFd_, work_.c_str(), 0);
    if (fd_ >= 0) ::close(fd_);
    DropTemp();
    if (folderFd_ >= 0) ::close(folderFd_);
  }

  int Run();

 private:
  void DropTemp() {
    if (tempFd_ >= 0) ::close(tempFd_);
    tempFd_ = -1;
    temp_.Drop();
  }
  // Keeps the part of the selected (later) disc aside in a private folder beside the destination, where the
  // room for it was checked (a runtime or temporary folder is often a small RAM disk that a DVD's part does
  // not fit). The folder is made and the part written and read back only through their descriptors.
  bool KeepPartAside();
  bool InfoReadable(const CSplitFileEntry& r) const {
    LayerlapInfo info;
    return ReadVolumeInfo(r.root, info);
  }
  // The disc at the record's folder is still the one the record was read from, and its info file still
  // describes this part of this file.
  bool Verify(const CSplitFileEntry& r) const;
  // The record belongs to the selected file (not to another set with the same labels and name).
  bool SameFile(const CSplitFileEntry& r) const {
    return r.marker == kRecordMarker && r.size == selected_.size && r.firstDisc == selected_.firstDisc &&
           r.lastDisc == selected_.lastDisc && r.filePath == selected_.filePath;
  }
  // Copies a part (bytes checked against expected) to the work file or to a path. A part on a disc (root
  // not empty) is opened below the disc's root without following a link.
  bool CopyPart(const std::string& source, const std::string& root, uint64_t expected, int fd,
                const std::string& path, unsigned flags);
  // Appends a part to the work file: refused before a byte is copied when its source is not of the size
  // announced or the file would grow past the size the set's info file gives.
  bool AppendPart(const std::string& source, const std::string& root, uint64_t expected);
  // Appends the part kept aside, read through the descriptor that wrote it.
  bool AppendKeptPart();
  bool Progress(int percent);
  void Scan() { ScanVolumes(*c_.catalog, c_.lister); }
  bool AskUntilFound(const std::string& label, CSplitFileEntry& found);

  CSplitFileEntry current_;
  const CSplitFileEntry selected_;
  std::string destination_;
  RestoreContext& c_;
  IRestoreUi& ui_;
  int folderFd_ = -1;  // the destination's folder: the work file is made and renamed only relative to it
  std::string leaf_;   // the destination's name in it
  int fd_ = -1;
  std::string work_;   // the work file's name in it
  uint64_t written_ = 0;  // bytes joined into the work file
  privdir::RunFolder temp_;
  int tempFd_ = -1;
  std::string tempShown_, tempLabel_;
  uint64_t tempSize_ = 0;
  unsigned lastMiB_ = 0, doneMiB_ = 0;
  std::string copying_;
};

bool Restore::Verify(const CSplitFileEntry& r) const {
  if (!SameFile(r)) return false;
  bool mounted = false;
  for (const OpticalVolume& v : c_.lister ? c_.lister() : std::vector<OpticalVolume>())
    if (v.root == r.root) mounted = v.label == r.volumeLabel;
  LayerlapInfo info;
  if (!mounted || !ReadVolumeInfo(r.root, info) || info.volumeLabel != r.volumeLabel) return false;
  if (info.disc != 0 && int(info.disc) != r.disc) return false;
  for (const LayerlapChunkInfo& chunk : info.chunks)
    if (chunk.fileName == r.fileName && chunk.firstVolume == r.firstVolume && chunk.part == r.part &&
        chunk.size == r.size && chunk.chunkSize == r.chunkSize && chunk.cdFile == r.cdFile)
      return true;
  return false;
}

bool Restore::Progress(int percent) {
  if (percent == 101) {
    doneMiB_ += lastMiB_;
    lastMiB_ = 0;
    return true;
  }
  ui_.Status(FillMarks(LoadResString(IDS_LL_COPY_STATUS), {{"%s", ShortenText(copying_, 35)},
                                                             {"%s", ShortenText(destination_, 40)},
                                                             {"%d", std::to_string(current_.disc)},
                                                             {"%d", std::to_string(current_.lastDisc)}}));
  const unsigned mib = unsigned(uint64_t(percent) * (current_.chunkSize / kMiB) / 100);
  const std::string progress = FillMarks(LoadResString(IDS_LL_PROGRESS_MB),
                                         {{"%i", std::to_string(doneMiB_ + mib)},
                                          {"%i", std::to_string(current_.size / kMiB)}});
  ui_.Progress(percent, doneMiB_ + mib, progress);
  lastMiB_ = mib;
  return !ui_.TakeCancel();
}

bool Restore::CopyPart(const std::string& source, const std::string& root, uint64_t expected, int fd,
                       const std::string& path, unsigned flags) {
  copying_ = source;
  const auto progress = [this](int percent) { return Progress(percent); };
  ChunkCopy copy;
  if (root.empty()) {
    copy = CopyFileChunk(source, path, fd, flags, progress);
  } else {
    const int in = OpenPartBelowRoot(root, source);
    copy = CopyFileChunk(in, in < 0 ? errno : 0, path, fd, flags, progress);
  }
  if (copy.error) ui_.SystemError(copy.error);
  return copy.ok && copy.bytes == expected;
}

bool Restore::AppendPart(const std::string& source, const std::string& root, uint64_t expected) {
  struct stat st;
  if (expected > selected_.size - written_ || ::stat(source.c_str(), &st) != 0 || uint64_t(st.st_size) != expected)
    return false;
  if (!CopyPart(source, root, expected, fd_, std::string(), CFC_TO_HANDLE)) return false;
  written_ += expected;
  return true;
}

bool Restore::KeepPartAside() {
  const std::string viaFolder = "/proc/self/fd/" + std::to_string(folderFd_);
  const bool proc = ::access(viaFolder.c_str(), X_OK) == 0;
  if (!temp_.Make(proc ? viaFolder : FolderOf(destination_), "$layerlap\u00a7")) return false;
  const std::string leaf = SafeFileName(current_.volumeLabel) + ".tmp";
  tempShown_ = FolderOf(destination_) + "/" + temp_.Real().substr(temp_.Real().rfind('/') + 1) + "/" + leaf;
  tempFd_ = ::openat(temp_.Fd(), leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return tempFd_ >= 0;
}

bool Restore::AppendKeptPart() {
  struct stat st;
  if (tempFd_ < 0 || tempSize_ > selected_.size - written_ || ::fstat(tempFd_, &st) != 0 ||
      uint64_t(st.st_size) != tempSize_ || ::lseek(tempFd_, 0, SEEK_SET) != 0)
    return false;
  copying_ = tempShown_;
  const int in = ::dup(tempFd_);
  const ChunkCopy copy = CopyFileChunk(in, in < 0 ? errno : 0, std::string(), fd_, CFC_TO_HANDLE,
                                       [this](int percent) { return Progress(percent); });
  if (copy.error) ui_.SystemError(copy.error);
  if (!copy.ok || copy.bytes != tempSize_) return false;
  written_ += tempSize_;
  return true;
}

bool Restore::AskUntilFound(const std::string& label, CSplitFileEntry& found) {
  for (;;) {
    found = c_.catalog->FindEntry(selected_.firstVolume, selected_.fileName, label);
    if (found.volumeLabel == label && found.marker == kRecordMarker) return true;
    if (!ui_.AskForDisc(label)) return false;
    Scan();
  }
}

int Restore::Run() {
  uint64_t range = current_.size / kMiB;
  if (current_.disc != current_.firstDisc) range += current_.chunkSize / kMiB;
  ui_.OverallRange(unsigned(range));
  while (!InfoReadable(current_)) {
    // The same words in every language.
    const std::string text = FillMarks(LoadResString(IDS_LL_INSERT_DISC_IN_DRIVE),
                                       {{"%s", current_.volumeLabel}, {"%s", current_.root}});
    if (!ui_.AskInsertDisc(text)) return 1;
  }
  folderFd_ = fileplace::OpenFolderOf(destination_, leaf_);
  if (folderFd_ >= 0) fd_ = fileplace::CreateBesideAt(folderFd_, leaf_, work_);
  if (fd_ < 0) {
    work_.clear();
    ui_.SystemError(errno);
    return 2;
  }

  // A restore that starts on a later disc keeps that disc's part aside and begins with the first disc.
  if (current_.disc != current_.firstDisc) {
    if (!KeepPartAside()) {
      ui_.SystemError(errno);
      return 3;
    }
    if (!Verify(current_) ||
        !CopyPart(current_.chunkPath, current_.root, current_.chunkSize, tempFd_, std::string(), CFC_TO_HANDLE)) {
      ui_.Message(LoadResString(IDS_LL_COPY_ABORTED), true);
      return 1;
    }
    tempLabel_ = current_.volumeLabel;
    tempSize_ = current_.chunkSize;
    CSplitFileEntry first;
    do {  // asked at least once, even when the first disc is in a drive already
      if (!ui_.AskForDisc(selected_.firstVolume)) return 2;
      Scan();
      first = c_.catalog->FindEntry(selected_.firstVolume, selected_.fileName, selected_.firstVolume);
    } while (first.volumeLabel != selected_.firstVolume || first.marker != kRecordMarker);
    current_ = first;
  }

  // Each disc must be the next of the set by its own number: discs that name each other, or a disc that
  // claims an earlier place, end the restore instead of joining a part again.
  for (int expected = selected_.firstDisc;; ++expected) {
    if (current_.disc != expected || !Verify(current_) || !AppendPart(current_.chunkPath, current_.root, current_.chunkSize)) {
      ui_.Message(LoadResString(IDS_LL_COPY_ABORTED), false);
      return 2;
    }
    while (current_.disc < current_.lastDisc) {
      const std::string next = NextLayerlapLabel(current_.volumeLabel, current_.disc);
      if (tempFd_ < 0 || next != tempLabel_) break;
      // The part kept aside is the next one.
      ++current_.disc;
      ++expected;
      current_.volumeLabel = tempLabel_;
      current_.chunkSize = uint32_t(tempSize_);
      if (current_.disc != selected_.disc || !AppendKeptPart()) {
        ui_.Message(LoadResString(IDS_LL_COPY_ABORTED), false);
        return 2;
      }
      DropTemp();
    }
    if (current_.disc >= current_.lastDisc) break;
    CSplitFileEntry found;
    if (!AskUntilFound(NextLayerlapLabel(current_.volumeLabel, current_.disc), found)) return 2;
    current_ = found;
  }

  struct stat st;
  const bool whole = ::fstat(fd_, &st) == 0 && uint64_t(st.st_size) == selected_.size;
  // Renamed only while the work file's name still holds what was joined, and only within the folder opened.
  const bool ours = fileplace::StillTheFile(folderFd_, work_, fd_);
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!ours) work_.clear();
  if (!whole || !closed || !ours || !fileplace::MayReplaceAt(folderFd_, leaf_) ||
      ::renameat(folderFd_, work_.c_str(), folderFd_, leaf_.c_str()) != 0) {
    if (!work_.empty()) ::unlinkat(folderFd_, work_.c_str(), 0);
    work_.clear();
    ui_.Message(LoadResString(IDS_LL_COPY_ABORTED), false);
    return 2;
  }
  work_.clear();
  DropTemp();
  lastMiB_ = doneMiB_ = 0;
  ui_.Message(LoadResString(IDS_LL_COMPLETE), false);
  return 0;
}

}  // namespace

ChunkCopy CopyFileChunk(const std::string& source, const std::string& destination, int destinationFd,
                        unsigned flags, const ChunkProgress& progress) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  ChunkCopy result = CopyFileChunk(in, in < 0 ? errno : 0, destination, destinationFd, flags & ~CFC_DELETE_SOURCE,
                                   progress);
  if (result.ok && (flags & CFC_DELETE_SOURCE)) ::unlink(source.c_str());
  return result;
}

ChunkCopy CopyFileChunk(int in, int openError, const std::string& destination, int destinationFd, unsigned flags,
                        const ChunkProgress& progress) {
  ChunkCopy result;
  struct stat st;
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = in < 0 ? openError : EINVAL;
    if (in >= 0) ::close(in);
    return result;
  }
  ::fcntl(in, F_SETFL, 0);
  posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  int out = destinationFd;
  if (!(flags & CFC_TO_HANDLE)) {
    const int mode = (flags & CFC_APPEND_EXISTING) ? O_APPEND : (flags & CFC_APPEND) ? (O_APPEND | O_CREAT) : (O_CREAT | O_TRUNC);
    out = ::open(destination.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | mode, 0600);
    if (out < 0) {
      result.error = errno;
      ::close(in);
      return result;
    }
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlock]);
  const uint64_t total = uint64_t(st.st_size);
  uint64_t remaining = total;
  bool ok = buffer != nullptr;
  while (ok && remaining > 0) {
    const size_t want = size_t(std::min<uint64_t>(remaining, kCopyBlock));
    size_t got = 0;
    while (got < want) {
      const ssize_t k = ::read(in, buffer.get() + got, want - got);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      got += size_t(k);
    }
    size_t put = 0;
    while (got == want && put < got) {
      const ssize_t k = ::write(out, buffer.get() + put, got - put);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      put += size_t(k);
    }
    if (got != want || put != want) {
      result.error = errno ? errno : EIO;
      ok = false;
      break;
    }
    result.bytes += want;
    const uint64_t hundredth = total / 100;
    const int percent = hundredth ? int((100 * hundredth - 100 * (remaining / 100)) / hundredth) : 0;
    remaining -= want;
    if (progress && !progress(percent)) ok = false;
  }
  ::close(in);
  if (!(flags & CFC_TO_HANDLE) && ::close(out) != 0 && ok) {
    result.error = errno;
    ok = false;
  }
  if (ok && progress) ok = progress(101);
  result.ok = ok;
  return result;
}

int RunRestore(const CSplitFileEntry& selected, const std::string& destination, RestoreContext& context) {
  if (!context.ui || !context.catalog) return 2;
  Restore restore(selected, destination, context);
  const int result = restore.Run();
  return result;
}

RestoreRefusal DestinationRefusal(const CSplitFileEntry& record, const DestinationVolume& volume) {
  constexpr long kIso9660 = 0x9660, kUdf = 0x15013346, kRamfs = 0x858458f6, kFat = 0x4d44;
  UINT id = 0;
  if (!volume.known) id = IDS_LL_CANNOT_STORE;
  else if (volume.type == kIso9660 || volume.type == kUdf) id = IDS_LL_IS_CDROM;
  else if (volume.type == kRamfs) id = IDS_LL_RAM_DEVICE;
  else if (volume.freeKnown && volume.freeMiB < record.size / kMiB) id = IDS_LL_NO_SPACE;
  else if (volume.freeKnown && record.disc != record.firstDisc && volume.freeMiB < (record.size + record.chunkSize) / kMiB)
    id = IDS_LL_NO_TEMP_SPACE;
  // FAT keeps files below 4 GiB; this replaces a want of room.
  if (volume.known && volume.type == kFat && record.size >= (uint64_t(1) << 32)) id = IDS_LL_TOO_LARGE;
  RestoreRefusal refusal{id, id ? LoadResString(id) : std::string()};
  if (id == IDS_LL_NO_SPACE) {
    for (const std::string& value : {volume.folder, std::to_string(record.size / kMiB), std::to_string(volume.freeMiB)}) {
      const size_t at = refusal.text.find('%');
      if (at == std::string::npos || at + 1 >= refusal.text.size()) break;
      refusal.text.replace(at, 2, value);
    }
  }
  return refusal;
}

UINT CheckRestoreDestination(const CSplitFileEntry& record, const std::string& destination, std::string* text) {
  DestinationVolume volume;
  volume.folder = FolderOf(destination);
  struct statfs fs;
  volume.known = ::statfs(volume.folder.c_str(), &fs) == 0;
  if (volume.known) volume.type = long(fs.f_type);
  struct statvfs vfs;
  volume.freeKnown = volume.known && ::statvfs(volume.folder.c_str(), &vfs) == 0;
  if (volume.freeKnown) volume.freeMiB = uint64_t(vfs.f_bavail) * vfs.f_frsize / kMiB;
  const RestoreRefusal refusal = DestinationRefusal(record, volume);
  if (text) *text = refusal.text;
  return refusal.id;
}

std::string ShortenText(const std::string& text, size_t n) {
  // Counted in characters: the byte offsets where each UTF-8 character starts.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= n || n < 6) return text;
  return text.substr(0, starts[3]) + "..." + text.substr(starts[starts.size() - (n - 6)]);
}
