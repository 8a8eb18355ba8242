// The UDF 1.02 bridge: a second file system over the same file data, read by systems that prefer UDF.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "VolumeState.h"

namespace lumvol {

struct UdfNode {
  FileTreeEntry* node = nullptr;  // null for the root when it has no node
  int parent = 0;
  bool directory = false;
  bool hidden = false;
  std::u16string name;
  std::vector<int> children;
  uint32_t feBlock = 0;     // absolute
  uint32_t dirBlock = 0;    // absolute; directories: first block of the identifier descriptors
  uint32_t dirBytes = 0;    // directories: bytes of identifier descriptors
  uint64_t uniqueId = 0;
};

struct UdfLayout {
  std::vector<UdfNode> nodes;  // 0 = root
  uint32_t metaStart = 0;      // file set descriptor, then file entries and directories
  uint32_t metaBlocks = 0;
  uint32_t partitionStart = 0;   // partition 0: this session
  uint32_t partitionLength = 0;
  uint32_t lowStart = 0;         // partition 1: data of earlier sessions (length 0: none)
  uint32_t lowLength = 0;
  uint32_t mainVds = 0, reserveVds = 0, lvid = 0;
  uint32_t anchor = 0, lastAnchor = 0;
  uint32_t files = 0, dirs = 0;
  uint64_t nextUniqueId = 16;
};

constexpr uint32_t kUdfVdsBlocks = 16;
constexpr uint32_t kUdfLvidBlocks = 2;

// The UDF tree: every entry of either tree, with its Joliet name where it has one; sizes of its structures.
std::shared_ptr<UdfLayout> PlanUdf(const State& st, const Layout& l);
// Places the file set descriptor, file entries and directories from metaStart on.
void PlaceUdf(UdfLayout& u, uint32_t metaStart);

// Blocks [from, from + count) of the file set descriptor, file entries and directories.
std::string BuildUdfMeta(const State& st, const UdfLayout& u, uint32_t from, uint32_t count);
void BuildUdfVds(const State& st, const UdfLayout& u, uint32_t vdsBlock, uint8_t* blocks);  // kUdfVdsBlocks
void BuildUdfLvid(const State& st, const UdfLayout& u, uint8_t* blocks);                    // kUdfLvidBlocks
void BuildUdfAnchor(const UdfLayout& u, uint32_t block, uint8_t* b);

}  // namespace lumvol
