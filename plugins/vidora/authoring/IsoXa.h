// The ISO 9660 file system of a Video CD's data track with CD-ROM XA extensions: a tree of directories
// and files at given extents, directory records with the XA system-use field, path tables and the primary
// volume descriptor with the "CD-XA001" mark.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace vcdauthor {

inline constexpr uint16_t kXaDirectory = 0x8D55;
inline constexpr uint16_t kXaForm1File = 0x0D55;
inline constexpr uint16_t kXaForm2File = 0x1555;

struct IsoNode {
  std::string name;        // "MPEGAV", "AVSEQ01.DAT;1"
  bool directory = false;
  uint32_t extent = 0;     // first block
  uint32_t bytes = 0;      // directories: whole blocks
  uint16_t xaAttributes = kXaForm1File;
  uint8_t fileNumber = 0;
  std::vector<std::unique_ptr<IsoNode>> children;  // kept in ISO order (by name)
  IsoNode* parent = nullptr;
  int pathTableNumber = 0;
  // The record's own date (years since 1900, month, day, hour, minute, second, GMT offset in 15-minute
  // units); without one the volume's.
  bool hasDate = false;
  uint8_t date[7] = {};

  IsoNode* AddDirectory(const std::string& childName);
  IsoNode* AddFile(const std::string& childName, uint32_t extent, uint32_t bytes, uint16_t xa, uint8_t fileNumber);
  IsoNode* Find(const std::string& childName) const;
};

// Date of the records: local time with its real offset from UTC.
struct IsoDate {
  std::tm local{};
  int offsetQuarterHours = 0;
  static IsoDate Now();
};

class IsoXaVolume {
 public:
  IsoXaVolume();
  IsoNode& Root() { return *root_; }

  // Directory sizes, path table numbering and extents of the directories and path tables from block
  // `first` on; answers the first block after them.
  uint32_t LayOut(uint32_t first);
  uint32_t PathTableBytes() const { return uint32_t(pathTable_.size()) / 2; }

  // The 2048 bytes of a block the file system owns (descriptors, path tables, directories); false for
  // any other block. *last is set on the last block of a structure.
  bool ComposeBlock(uint32_t block, uint8_t* out, bool* last) const;

  std::string volumeId, systemId = "CD-RTOS CD-BRIDGE", applicationId, volumeSetId;
  uint32_t volumeBlocks = 0;
  IsoDate date = IsoDate::Now();

 private:
  void ComposeDescriptor(uint8_t* out) const;
  void ComposeDirectory(const IsoNode& dir, uint32_t index, uint8_t* out) const;
  std::unique_ptr<IsoNode> root_;
  std::vector<IsoNode*> dirs_;  // path table order
  std::vector<uint8_t> pathTable_;  // L table then M table, each PathTableBytes()
  uint32_t lPathBlock_ = 0, mPathBlock_ = 0, pathBlocks_ = 0;
};

}  // namespace vcdauthor
