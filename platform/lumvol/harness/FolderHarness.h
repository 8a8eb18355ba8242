// A test and benchmark harness for the formatter: links nodes for a folder on disk, lays the volume out and
// writes it as a flat image through IsoCallbacks of its own. Not part of the program.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lumvol.h"

namespace lumvol_harness {

struct HarnessNode {
  FileTreeEntry iso{};
  FileTreeEntry joliet{};
  std::string isoName;
  std::u16string jolietName;
  const std::string* folder = nullptr;  // source folder (AddFolder), else `leaf` is the whole path
  std::string leaf;
  std::string SourcePath() const { return folder ? *folder + "/" + leaf : leaf; }
  bool inIso = true;
  bool inJoliet = true;
};

struct WriteStats {
  bool outOfOrder = false;      // a block came before one already written, or twice
  bool indexCallsInRawMode = false;
  int openIndexCalls = 0, closeIndexCalls = 0;
  int writeIndexEntries = 0, gapRecords = 0, sourcesOpened = 0, progressCalls = 0;
  uint64_t imageBlocks = 0;     // AddImageBlocks total
  uint64_t blocksWritten = 0;   // every block, data included
  std::vector<std::pair<uint32_t, uint32_t>> vByBlock;  // raw mode: (block, v) for every block
};

class FolderHarness {
 public:
  FolderHarness();
  ~FolderHarness();

  // New volume (IsoFmtInit) with this harness's callbacks.
  void Reset(bool joliet, bool udf, uint32_t sessionStart = 0);

  // Links the contents of a folder under `parent` (null: root). Returns false when it cannot be read.
  bool AddFolder(const std::string& folder, HarnessNode* parent = nullptr);
  // Single nodes (the tests build odd trees with them).
  HarnessNode* AddFile(HarnessNode* parent, const std::string& isoName, const std::u16string& jolietName,
                       const std::string& sourcePath, uint64_t length);
  HarnessNode* AddDir(HarnessNode* parent, const std::string& isoName, const std::u16string& jolietName);
  HarnessNode* AddFixed(HarnessNode* parent, const std::string& isoName, const std::u16string& jolietName,
                        uint32_t start, uint64_t length);

  bool SetBootImage(const std::string& path, uint8_t emulation, uint16_t sectorCount, uint8_t platformIndex);

  // Writes the image: index mode (0) or raw mode (1). Blocks go to byte (block - base) * 2048 of `out`,
  // base = session start unless `absolute`. With `holes` file data is skipped (left as a sparse hole).
  int Write(const std::string& out, int mode = 0, bool absolute = false, bool holes = false);

  WriteStats stats;
  int cancelAtProgressCall = -1;   // Progress answers 0 at this call
  bool failOpenSource = false;
  bool failOpenIndex = false;      // OpenIndex answers 0
  uint64_t truncateReadsAfter = UINT64_MAX;  // ReadSource delivers at most this many bytes of a source
  bool asLaidOut = false;          // Write keeps the last layout while it stands (IsoFmtWriteVolumeAsLaidOut)

  std::deque<HarnessNode> nodes;  // stable addresses

 private:
  friend struct Callbacks;
  HarnessNode* Node(const FileTreeEntry* n) const;
  std::deque<std::string> folders_;
  std::string bootPath_;
  FileTreeEntry* bootNode_ = nullptr;
};

// Helpers the harness uses for names.
std::string MakeIsoName(const std::string& utf8, bool directory);
std::u16string Utf8To16(const std::string& utf8);

}  // namespace lumvol_harness
