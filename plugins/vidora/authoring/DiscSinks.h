// Where an authored disc goes: one BIN file with its CUE sheet, or one raw file per track (the files of
// the script's OUTPUT block; each holds its 150-block pregap). Files are written under temporary names
// and renamed only when the whole disc is done, so a failed or cancelled build leaves nothing half-written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "VcdAuthor.h"

namespace vcdauthor {

// A file written under a temporary name beside its target, through the shared output writer.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  bool Open(const std::string& target, std::string& error);
  bool Write(const void* data, size_t bytes, std::string& error);
  bool Commit(std::string& error);
  void Discard();

 private:
  std::string target_;
  std::unique_ptr<fileplace::OutputFile> output_;
  std::FILE* file_ = nullptr;  // buffers the writes into output_'s work file
};

class BinCueSink : public DiscSink {
 public:
  BinCueSink(std::string binPath, std::string cuePath);
  bool BeginTrack(const TrackPlan& track) override;
  bool Sector(const uint8_t* sector) override;
  bool Finish() override;
  std::string Error() const override { return error_; }

 private:
  std::string binPath_, cuePath_, error_;
  StagedFile bin_;
  std::vector<TrackPlan> tracks_;
};

class TrackFilesSink : public DiscSink {
 public:
  // files[0] is the data track's file, files[i] the MPEG track i + 1's.
  explicit TrackFilesSink(std::vector<std::string> files);
  bool BeginTrack(const TrackPlan& track) override;
  bool Sector(const uint8_t* sector) override;
  bool Finish() override;
  std::string Error() const override { return error_; }

 private:
  std::vector<std::string> paths_;
  std::vector<StagedFile> files_;
  size_t current_ = 0;
  std::string error_;
};

// The CUE sheet of a disc whose tracks lie in one BIN file (file name only in the FILE line).
std::string MakeCueSheet(const std::string& binName, const std::vector<TrackPlan>& tracks);

}  // namespace vcdauthor
