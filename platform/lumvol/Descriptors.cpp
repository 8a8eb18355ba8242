// Volume descriptors, El Torito boot record and catalogue, the UDF recognition sequence and the Joliet
// directory link table.
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "VolumeState.h"

namespace lumvol {

namespace {

void PutText(uint8_t* p, size_t width, const char* text, size_t maxText) {
  std::memset(p, ' ', width);
  size_t n = strnlen(text, maxText);
  std::memcpy(p, text, std::min(n, width));
}

void PutWideText(uint8_t* p, size_t width, const char16_t* text, size_t maxText) {
  for (size_t i = 0; i + 1 < width; i += 2) PutBe16(p + i, 0x0020);
  if (width & 1) p[width - 1] = 0;
  size_t n = 0;
  while (n < maxText && text[n]) ++n;
  for (size_t i = 0; i < n && 2 * i + 1 < width; ++i) PutBe16(p + 2 * i, text[i]);
}

void PutRootRecord(uint8_t* p, const Dir& root) {
  p[0] = 34;
  PutBoth32(p + 2, root.extent);
  PutBoth32(p + 10, root.size);
  std::memcpy(p + 18, root.node->date, 7);
  p[25] = 0x02;
  PutBoth16(p + 28, 1);
  p[32] = 1;
  p[33] = 0;
}

void PutCommon(const State& st, uint8_t* b, uint8_t type, const TreeLayout& tree) {
  const Layout& l = st.layout;
  b[0] = type;
  std::memcpy(b + 1, "CD001", 5);
  b[6] = 1;
  PutBoth32(b + 80, l.end);
  PutBoth16(b + 120, 1);
  PutBoth16(b + 124, 1);
  PutBoth16(b + 128, kBlock);
  PutBoth32(b + 132, tree.pathTableSize);
  PutLe32(b + 140, tree.pathL);
  PutBe32(b + 148, tree.pathM);
  PutRootRecord(b + 156, tree.dirs[0]);
  PutIsoDate17(b + 813, st.vol.creationDate);
  PutIsoDate17(b + 830, st.vol.modificationDate);
  PutIsoDate17(b + 847, st.vol.expirationDate);
  PutIsoDate17(b + 864, st.vol.effectiveDate);
  b[881] = 1;
}

}  // namespace

void PutIsoDate17(uint8_t* p, const BYTE d[8]) {
  if (d[1] == 0) {  // month 0: not specified
    std::memset(p, '0', 16);
    p[16] = 0;
    return;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u%02u%02u", unsigned(d[0]) + 1900, unsigned(d[1] % 100),
                unsigned(d[2] % 100), unsigned(d[3] % 100), unsigned(d[4] % 100), unsigned(d[5] % 100),
                unsigned(d[6] % 100));
  std::memcpy(p, buf, 16);
  p[16] = d[7];
}

void BuildPvd(const State& st, uint8_t* b) {
  std::memset(b, 0, kBlock);
  const VOLREC& v = st.vol;
  PutCommon(st, b, 1, st.layout.iso);
  PutText(b + 8, 32, v.systemId, sizeof v.systemId);
  PutText(b + 40, 32, v.volumeId, sizeof v.volumeId);
  PutText(b + 190, 128, v.volumeSetId, sizeof v.volumeSetId);
  PutText(b + 318, 128, v.publisherId, sizeof v.publisherId);
  PutText(b + 446, 128, "", 1);
  PutText(b + 574, 128, v.applicationId, sizeof v.applicationId);
  PutText(b + 702, 37, v.copyrightFile, sizeof v.copyrightFile);
  PutText(b + 739, 37, v.abstractFile, sizeof v.abstractFile);
  PutText(b + 776, 37, v.bibliographyFile, sizeof v.bibliographyFile);
  if (v.flags & VRF_XA) std::memcpy(b + 1024, "CD-XA001", 8);
}

void BuildJolietSvd(const State& st, uint8_t* b) {
  std::memset(b, 0, kBlock);
  const VOLREC& v = st.vol;
  PutCommon(st, b, 2, st.layout.joliet);
  std::memcpy(b + 88, "%/E", 3);
  PutWideText(b + 8, 32, v.jSystemId, 17);
  PutWideText(b + 40, 32, v.jVolumeId, 17);
  PutWideText(b + 190, 128, v.jVolumeSetId, 65);
  PutWideText(b + 318, 128, v.jPublisherId, 65);
  PutWideText(b + 446, 128, u"", 1);
  PutWideText(b + 574, 128, v.jApplicationId, 65);
  PutWideText(b + 702, 37, v.jCopyrightFile, 19);
  PutWideText(b + 739, 37, v.jAbstractFile, 19);
  PutWideText(b + 776, 37, v.jBibliographyFile, 19);
  if (v.flags & VRF_XA) std::memcpy(b + 1024, "CD-XA001", 8);
}

void BuildTerminator(uint8_t* b) {
  std::memset(b, 0, kBlock);
  b[0] = 255;
  std::memcpy(b + 1, "CD001", 5);
  b[6] = 1;
}

void BuildBootRecord(const State& st, uint8_t* b) {
  std::memset(b, 0, kBlock);
  b[0] = 0;
  std::memcpy(b + 1, "CD001", 5);
  b[6] = 1;
  std::memcpy(b + 7, "EL TORITO SPECIFICATION", 23);
  PutLe32(b + 71, st.layout.catalogBlock);
}

void BuildBootCatalog(const State& st, uint8_t* b) {
  std::memset(b, 0, kBlock);
  // The program keeps the platform as its list index (0 x86, 1 Macintosh, 2 PowerPC); the catalogue takes
  // the standard platform id (0 x86, 1 PowerPC, 2 Mac).
  static const uint8_t kPlatformId[3] = {0, 2, 1};
  const uint8_t index = st.boot.catalog ? st.boot.platform : st.boot.entry.platform;
  b[0] = 1;
  b[1] = index < 3 ? kPlatformId[index] : index;
  std::memcpy(b + 4, st.boot.id, strnlen(st.boot.id, 24));
  b[30] = 0x55;
  b[31] = 0xAA;
  uint16_t sum = 0;
  for (int i = 0; i < 32; i += 2) sum = uint16_t(sum + GetLe16(b + i));
  PutLe16(b + 28, uint16_t(0x10000 - sum));
  const BOOTENTRY& e = st.boot.entry;
  uint8_t* d = b + 32;
  d[0] = 0x88;
  d[1] = e.emulation;
  PutLe16(d + 2, e.loadSegment);
  d[4] = e.systemType;
  PutLe16(d + 6, e.sectorCount);
  PutLe32(d + 8, st.bootNode ? st.bootNode->start : 0);
}

void BuildVrs(uint8_t* b) {
  std::memset(b, 0, 3 * kBlock);
  const char* ids[3] = {"BEA01", "NSR02", "TEA01"};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(b + i * kBlock + 1, ids[i], 5);
    b[i * kBlock + 6] = 1;
  }
}

uint32_t LinkTableBlocks(size_t pairs) {
  const size_t entries = pairs + 1;  // the closing pair
  if (entries <= 250) return 1;
  return uint32_t(1 + (entries - 250 + 255) / 256);
}

std::string BuildLinkTable(const Layout& l) {
  std::string out(size_t(l.linkTableBlocks) * kBlock, '\0');
  uint8_t* b = reinterpret_cast<uint8_t*>(out.data());
  static const char kTitle[] = "Molvantix Joliet directory link table";
  std::memcpy(b, kTitle, sizeof kTitle - 1);
  size_t pos = 48;
  for (const auto& [jol, iso] : l.linkPairs) {
    PutLe32(b + pos, jol);
    PutLe32(b + pos + 4, iso);
    pos += 8;
  }
  return out;  // the closing pair is zero already
}

}  // namespace lumvol
