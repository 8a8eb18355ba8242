// The split files found on the mounted discs of spanned sets: one record per part read from a disc's info
// file, and the catalog of all records of the last scan.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "LayerlapInfoFile.h"

inline constexpr uint32_t kRecordMarker = 666666;    // read from a disc
inline constexpr uint32_t kNotFoundMarker = 999999;  // the answer of a lookup that found nothing

struct CSplitFileEntry {
  std::string volumeLabel;  // the label of the disc the record was read from
  bool shown = false;       // the file list shows it (one record per file)
  std::string cdFile;
  std::string cdPath;       // with a trailing separator when not empty
  std::string fileName;
  std::string filePath;
  std::string infoFile;     // root + "$LYRLAP$.INF"
  std::string chunkPath;    // root + CDPath + CDFile (host separators)
  std::string nextVolume;
  uint32_t chunkSize = 0;
  int firstDisc = 0;
  int disc = 0;
  int lastDisc = 0;
  std::string firstVolume;
  uint64_t size = 0;
  uint32_t marker = 0;
  int64_t creationTime = 0, accessTime = 0, writeTime = 0;  // seconds since 1970; 0 when not found
  std::string root;         // the volume's folder
  unsigned part = 0;

  // Fills the record from a checked part of the info file on the volume at root (label as the system
  // reports it). False when the part is refused (why, when given).
  bool ReadFromInfo(const LayerlapChunkInfo& chunk, const std::string& volumeRoot, const std::string& label,
                    const char** why = nullptr);
  // FilePath and FileName joined by the separator FilePath itself uses (none when it ends with one);
  // FileName alone without path.
  std::string GetFilePathName(bool withPath) const;
};

class CSplitFileCatalog {
 public:
  // Of all records of one file only the one with the lowest disc number is shown (the first added among
  // equals). New records go to the head.
  void AddEntry(CSplitFileEntry entry);
  void RemoveAll();
  // A copy of the first record with these three values, or a new record marked kNotFoundMarker.
  CSplitFileEntry FindEntry(const std::string& firstVolume, const std::string& fileName,
                            const std::string& label) const;
  // Copies of the shown records, most recently added first.
  std::vector<CSplitFileEntry> ShownEntries() const;
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::list<CSplitFileEntry> entries_;
  std::vector<std::string> keys_;
};
