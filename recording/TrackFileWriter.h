// A track file that the write worker fills: written under a temporary name beside its final one and
// renamed only when every block is in, so a cancelled or failed copy leaves nothing under the final
// name.
#pragma once

#include <cstdint>
#include <string>

#include "wintypes.h"

class CTrackFileWriter {
 public:
  CTrackFileWriter() = default;
  ~CTrackFileWriter() { Abandon(); }
  CTrackFileWriter(const CTrackFileWriter&) = delete;
  CTrackFileWriter& operator=(const CTrackFileWriter&) = delete;

  // Creates the temporary file beside path. false when it cannot be made.
  bool Open(const std::string& path);
  // Writes the bytes at the offset; false unless all of them were written.
  bool WriteAt(uint64_t offset, const uint8_t* data, size_t bytes);
  // The open file, for writers that place the bytes themselves.
  int Descriptor() const { return fd_; }
  // Flushes, closes and gives the file its final name; false (and nothing left) when that fails.
  bool Commit();
  // Closes and deletes the temporary file.
  void Abandon();

 private:
  int fd_ = -1;
  std::string final_, temp_;
};
