// A track file that the write worker fills: written under a temporary name beside its final one and
// renamed only when every block is in, so a cancelled or failed copy leaves nothing under the final
// name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "OutputFile.h"
#include "wintypes.h"

class CTrackFileWriter {
 public:
  CTrackFileWriter() = default;
  ~CTrackFileWriter() { Abandon(); }
  CTrackFileWriter(const CTrackFileWriter&) = delete;
  CTrackFileWriter& operator=(const CTrackFileWriter&) = delete;

  // Creates the temporary file beside path. false (errno set) when it cannot be made or path is not a
  // name a file may take (a folder, device or FIFO).
  bool Open(const std::string& path);
  // Writes the bytes at the offset; false unless all of them were written.
  bool WriteAt(uint64_t offset, const uint8_t* data, size_t bytes);
  // The open file, for writers that place the bytes themselves.
  int Descriptor() const { return fd_; }
  // Flushes, closes and gives the file its final name while the name holds what Open found there; false
  // (errno set, and nothing left) when that fails.
  bool Commit();
  // Closes and deletes the temporary file.
  void Abandon();

 private:
  int fd_ = -1;
  std::unique_ptr<fileplace::OutputFile> output_;
  std::string temp_;
};
