/*
 * Writes an authored disc as one BIN with its CUE sheet, or as one raw file per track. Both sinks
 * take BeginTrack, then that track's sectors, then Finish, and write through StagedFile, which
 * buffers into a work file that takes the target's name at Commit. A StagedFile destroyed or
 * reopened before Commit drops its work, so a build that stops before Finish leaves the targets
 * alone.
 */
#include "DiscSinks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CdSector.h"

namespace vcdauthor {

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Open(const std::string& target, std::string& error) {
  Discard();
  target_ = target;
  // A new file beside the target, its mode left to the umask; a device or FIFO in the target's place is
  // refused: the rename would replace it.
  output_ = std::make_unique<fileplace::OutputFile>(target);
  // The descriptor is duplicated because fclose closes the one it was given, while output_ still
  // needs its own for Commit.
  const int fd = output_->Begin() ? ::dup(output_->Descriptor()) : -1;
  if (fd < 0 || !(file_ = ::fdopen(fd, "wb"))) {
    error = fileplace::OutputError(target, errno);
    if (fd >= 0) ::close(fd);
    output_.reset();
    return false;
  }
  return true;
}

bool StagedFile::Write(const void* data, size_t bytes, std::string& error) {
  if (!file_ || std::fwrite(data, 1, bytes, file_) != bytes) {
    error = target_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool StagedFile::Commit(std::string& error) {
  if (!file_ || !output_) return false;
  // Buffered bytes must reach the work file before it is renamed. errno is kept at once, since
  // fclose may overwrite it.
  const bool flushed = std::fflush(file_) == 0;
  const int flushError = errno;
  std::fclose(file_);
  file_ = nullptr;
  if (!flushed || !output_->Commit()) {
    error = fileplace::OutputError(target_, flushed ? errno : flushError);
    output_.reset();
    return false;
  }
  output_.reset();
  return true;
}

void StagedFile::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  output_.reset();
}

std::string MakeCueSheet(const std::string& binName, const std::vector<TrackPlan>& tracks) {
  // 75 blocks make a second and 4500 a minute: block 4650 gives 01:02:00.
  auto msf = [](uint32_t lba) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", lba / 4500, lba / 75 % 60, lba % 75);
    return std::string(text);
  };
  std::string cue = "FILE \"" + binName + "\" BINARY\n";
  for (const TrackPlan& t : tracks) {
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02d MODE2/2352\n", t.number);
    cue += line;
    if (t.number > 1) cue += "    INDEX 00 " + msf(t.pregapLba) + "\n";
    cue += "    INDEX 01 " + msf(t.startLba) + "\n";
  }
  return cue;
}

BinCueSink::BinCueSink(std::string binPath, std::string cuePath)
    : binPath_(std::move(binPath)), cuePath_(std::move(cuePath)) {}

bool BinCueSink::BeginTrack(const TrackPlan& track) {
  // The BIN is opened at the first track and stays open for the later ones, which follow in the
  // same file.
  if (tracks_.empty() && !bin_.Open(binPath_, error_)) return false;
  tracks_.push_back(track);
  return true;
}

bool BinCueSink::Sector(const uint8_t* sector) { return bin_.Write(sector, cdsector::kSectorBytes, error_); }

bool BinCueSink::Finish() {
  const size_t slash = binPath_.find_last_of('/');
  const std::string cue = MakeCueSheet(slash == std::string::npos ? binPath_ : binPath_.substr(slash + 1), tracks_);
  StagedFile cueFile;
  // The CUE sheet is fully written before the BIN is committed, so a failure there leaves both
  // targets untouched.
  return cueFile.Open(cuePath_, error_) && cueFile.Write(cue.data(), cue.size(), error_) && bin_.Commit(error_) &&
         cueFile.Commit(error_);
}

TrackFilesSink::TrackFilesSink(std::vector<std::string> files) : paths_(std::move(files)), files_(paths_.size()) {}

bool TrackFilesSink::BeginTrack(const TrackPlan& track) {
  // Track numbers start at 1; a 0 would wrap to a huge index and be refused by the range check.
  current_ = size_t(track.number - 1);
  if (current_ >= files_.size()) {
    error_ = "no output file for track " + std::to_string(track.number);
    return false;
  }
  if (!files_[current_].Open(paths_[current_], error_)) return false;
  if (track.number != 1) return true;
  // The data track's file holds its pregap too: empty Form 2 sectors before block 0.
  uint8_t sub[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
  // 2324 zero bytes are the user data of a Form 2 sector; the 150 sectors from -150 to -1 make two
  // seconds.
  std::vector<uint8_t> user(2324, 0), raw(cdsector::kSectorBytes);
  for (int lba = -150; lba < 0; ++lba) {
    cdsector::EncodeMode2Form2(lba, sub, user.data(), raw.data());
    if (!files_[0].Write(raw.data(), raw.size(), error_)) return false;
  }
  return true;
}

bool TrackFilesSink::Sector(const uint8_t* sector) {
  return files_[current_].Write(sector, cdsector::kSectorBytes, error_);
}

bool TrackFilesSink::Finish() {
  // A track that was never begun has no open file, so its Commit fails and so does the disc.
  for (StagedFile& f : files_)
    if (!f.Commit(error_)) return false;
  return true;
}

}  // namespace vcdauthor
