#include "IconFile.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "RegularFile.h"

namespace {

constexpr size_t kMaxImageBytes = 4u << 20;  // larger than any icon image
constexpr size_t kMaxFileBytes = 256u << 20;

// Bounded little-endian reads over the file's bytes; a read outside them fails.
class Bytes {
 public:
  Bytes(const BYTE* data, size_t size) : data_(data), size_(size) {}
  size_t Size() const { return size_; }
  bool Has(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
  bool U16(size_t offset, unsigned& out) const {
    if (!Has(offset, 2)) return false;
    out = unsigned(data_[offset]) | unsigned(data_[offset + 1]) << 8;
    return true;
  }
  bool U32(size_t offset, DWORD& out) const {
    if (!Has(offset, 4)) return false;
    out = DWORD(data_[offset]) | DWORD(data_[offset + 1]) << 8 | DWORD(data_[offset + 2]) << 16 |
          DWORD(data_[offset + 3]) << 24;
    return true;
  }
  const BYTE* At(size_t offset) const { return data_ + offset; }

 private:
  const BYTE* data_;
  size_t size_;
};

struct ImageHeader {
  int width = 0, height = 0, colors = 0, planes = 0, bits = 0;
};

void Put16(std::vector<BYTE>& v, unsigned x) {
  v.push_back(BYTE(x));
  v.push_back(BYTE(x >> 8));
}
void Put32(std::vector<BYTE>& v, DWORD x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// True when the bytes are a bitmap header or PNG of sane size.
bool IsIconImage(const BYTE* image, size_t size) {
  static const BYTE png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool isPng = size >= 8 && std::equal(png, png + 8, image);
  return size <= kMaxImageBytes && (isPng || (size >= 40 && image[0] == 40 && !image[1] && !image[2] && !image[3]));
}

// A one-image ICO file of the image's bytes (checked with IsIconImage).
void MakeIcon(const ImageHeader& h, const BYTE* image, size_t size, AutorunIcon& out) {
  out.width = h.width ? h.width : 256;
  out.height = h.height ? h.height : 256;
  out.ico.clear();
  out.ico.reserve(22 + size);
  Put16(out.ico, 0);
  Put16(out.ico, 1);
  Put16(out.ico, 1);
  out.ico.push_back(BYTE(h.width));
  out.ico.push_back(BYTE(h.height));
  out.ico.push_back(BYTE(h.colors));
  out.ico.push_back(0);
  Put16(out.ico, unsigned(h.planes));
  Put16(out.ico, unsigned(h.bits));
  Put32(out.ico, DWORD(size));
  Put32(out.ico, 22);
  out.ico.insert(out.ico.end(), image, image + size);
}

// The image nearest 32 × 32 among candidates; only that one is copied.
struct BestImage {
  ImageHeader header;
  const BYTE* image = nullptr;
  size_t size = 0;
  long distance = 0;
  void Offer(const ImageHeader& h, const BYTE* bytes, size_t length);
  bool Found() const { return image != nullptr; }
};

// How far an image's size is from 32 × 32; the deeper colours win a tie.
long Distance(const ImageHeader& h) {
  const int w = h.width ? h.width : 256;
  return long(std::abs(w - 32)) * 64 - h.bits;
}

void BestImage::Offer(const ImageHeader& h, const BYTE* bytes, size_t length) {
  if (!IsIconImage(bytes, length) || (Found() && Distance(h) >= distance)) return;
  header = h;
  image = bytes;
  size = length;
  distance = Distance(h);
}

bool ReadIco(const Bytes& b, std::vector<AutorunIcon>& out) {
  unsigned reserved = 1, type = 0, count = 0;
  if (!b.U16(0, reserved) || !b.U16(2, type) || !b.U16(4, count) || reserved != 0 || type != 1 || count == 0)
    return false;
  if (!b.Has(6, size_t(count) * 16)) return false;
  BestImage best;
  for (unsigned i = 0; i < count; ++i) {
    const size_t e = 6 + size_t(i) * 16;
    ImageHeader h{b.At(e)[0], b.At(e)[1], b.At(e)[2], 0, 0};
    unsigned planes = 0, bits = 0;
    DWORD bytes = 0, offset = 0;
    b.U16(e + 4, planes);
    b.U16(e + 6, bits);
    b.U32(e + 8, bytes);
    b.U32(e + 12, offset);
    h.planes = int(planes);
    h.bits = int(bits);
    if (b.Has(offset, bytes)) best.Offer(h, b.At(offset), bytes);
  }
  if (!best.Found()) return false;
  out.emplace_back();
  MakeIcon(best.header, best.image, best.size, out.back());
  return true;
}

// The PE file's resource section: where it lies in the file and its virtual address.
struct Resources {
  DWORD base = 0;  // file offset of the resource directory
  DWORD rva = 0;   // its virtual address
  DWORD sectionRva = 0, sectionSize = 0, sectionFile = 0;
  // The file offset of an address inside the resource section, when the section's raw data holds it.
  bool FileOffset(DWORD address, DWORD length, const Bytes& b, size_t& out) const {
    if (address < sectionRva || address - sectionRva > sectionSize || length > sectionSize - (address - sectionRva))
      return false;
    out = size_t(sectionFile) + (address - sectionRva);
    return b.Has(out, length);
  }
};

bool FindResources(const Bytes& b, Resources& r) {
  DWORD pe = 0, signature = 0;
  unsigned mz = 0, sections = 0, optionalSize = 0, magic = 0;
  if (!b.U16(0, mz) || mz != 0x5A4D || !b.U32(0x3C, pe) || !b.U32(pe, signature) || signature != 0x4550) return false;
  const size_t coff = size_t(pe) + 4, optional = coff + 20;
  if (!b.U16(coff + 2, sections) || !b.U16(coff + 16, optionalSize) || !b.U16(optional, magic)) return false;
  const size_t dirs = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  DWORD count = 0, rva = 0, size = 0;
  if (!dirs || !b.U32(optional + dirs - 4, count) || count < 3 || dirs + 24 > optionalSize) return false;
  if (!b.U32(optional + dirs + 16, rva) || !b.U32(optional + dirs + 20, size) || !rva) return false;
  const size_t table = optional + optionalSize;
  for (unsigned i = 0; i < sections; ++i) {
    const size_t s = table + size_t(i) * 40;
    DWORD virtualSize = 0, address = 0, rawSize = 0, rawOffset = 0;
    if (!b.U32(s + 8, virtualSize) || !b.U32(s + 12, address) || !b.U32(s + 16, rawSize) || !b.U32(s + 20, rawOffset))
      return false;
    if (rva < address || rva - address >= rawSize) continue;
    if (!b.Has(rawOffset, rawSize)) return false;  // the section lies about its size
    r.sectionRva = address;
    r.sectionSize = rawSize;
    r.sectionFile = rawOffset;
    r.rva = rva;
    r.base = DWORD(rawOffset + (rva - address));
    return true;
  }
  return false;
}

// The entry of a resource directory (at a file offset) with that id, or the first when id < 0. Gives the
// entry's target: a subdirectory's offset (sub true) or a data entry's offset, both as file offsets.
bool FindEntry(const Bytes& b, const Resources& r, size_t dir, long id, size_t& target, bool& sub) {
  unsigned named = 0, ids = 0;
  if (!b.U16(dir + 12, named) || !b.U16(dir + 14, ids)) return false;
  const size_t total = size_t(named) + ids;
  if (!b.Has(dir + 16, total * 8)) return false;
  for (size_t i = 0; i < total; ++i) {
    DWORD name = 0, offset = 0;
    b.U32(dir + 16 + i * 8, name);
    b.U32(dir + 16 + i * 8 + 4, offset);
    if (id >= 0 && ((name & 0x80000000u) || long(name) != id)) continue;
    const DWORD relative = offset & 0x7FFFFFFFu;
    if (relative >= r.sectionSize - (r.base - r.sectionFile)) return false;
    target = size_t(r.base) + relative;
    sub = (offset & 0x80000000u) != 0;
    return true;
  }
  return false;
}

// Where an icon image (RT_ICON, first language) lies in the file.
struct ImageSpan {
  size_t offset = 0;
  DWORD length = 0;
  bool readable = false;
};

// The icon images by id, read once from the resource directory: the first entry of an id counts, as a
// lookup by id finds it. Each directory is read once, so the work follows the file's size.
std::unordered_map<unsigned, ImageSpan> IconImages(const Bytes& b, const Resources& r) {
  std::unordered_map<unsigned, ImageSpan> images;
  size_t icons = 0;
  bool sub = false;
  unsigned named = 0, ids = 0;
  if (!FindEntry(b, r, r.base, 3, icons, sub) || !sub || !b.U16(icons + 12, named) || !b.U16(icons + 14, ids))
    return images;
  const size_t total = size_t(named) + ids;
  if (!b.Has(icons + 16, total * 8)) return images;
  for (size_t i = 0; i < total; ++i) {
    DWORD name = 0, offset = 0;
    b.U32(icons + 16 + i * 8, name);
    b.U32(icons + 16 + i * 8 + 4, offset);
    if ((name & 0x80000000u) || name > 0xFFFF) continue;
    const auto [slot, added] = images.try_emplace(unsigned(name));
    if (!added) continue;
    ImageSpan& span = slot->second;
    const DWORD relative = offset & 0x7FFFFFFFu;
    if (!(offset & 0x80000000u) || relative >= r.sectionSize - (r.base - r.sectionFile)) continue;
    size_t entry = 0;
    bool languageSub = false;
    DWORD rva = 0;
    if (!FindEntry(b, r, size_t(r.base) + relative, -1, entry, languageSub) || languageSub || !b.U32(entry, rva) ||
        !b.U32(entry + 4, span.length))
      continue;
    span.readable = r.FileOffset(rva, span.length, b, span.offset);
  }
  return images;
}

bool ReadPe(const Bytes& b, std::vector<AutorunIcon>& out) {
  Resources r;
  if (!FindResources(b, r)) return false;
  const std::unordered_map<unsigned, ImageSpan> images = IconImages(b, r);
  // A file's groups list each of their icons once; groups that share lists cannot make it read more
  // entries than the file holds, nor keep more image bytes than the file and one image.
  size_t entriesLeft = b.Size() / 14 + 1;
  size_t bytesLeft = b.Size() + kMaxImageBytes;
  size_t groups = 0;
  bool sub = false;
  if (!FindEntry(b, r, r.base, 14, groups, sub) || !sub) return false;  // RT_GROUP_ICON
  unsigned named = 0, ids = 0;
  if (!b.U16(groups + 12, named) || !b.U16(groups + 14, ids) || !b.Has(groups + 16, (size_t(named) + ids) * 8))
    return false;
  for (size_t g = 0; g < size_t(named) + ids && out.size() < 1024; ++g) {
    size_t language = 0, entry = 0, data = 0;
    DWORD offset = 0, rva = 0, length = 0;
    b.U32(groups + 16 + g * 8 + 4, offset);
    if (!(offset & 0x80000000u)) continue;
    language = size_t(r.base) + (offset & 0x7FFFFFFFu);
    bool languageSub = false;
    if (!FindEntry(b, r, language, -1, entry, languageSub) || languageSub) continue;
    if (!b.U32(entry, rva) || !b.U32(entry + 4, length) || !r.FileOffset(rva, length, b, data)) continue;
    unsigned count = 0;
    if (!b.U16(data + 4, count) || length < 6 + size_t(count) * 14) continue;
    if (count > entriesLeft) break;
    entriesLeft -= count;
    BestImage best;
    for (unsigned i = 0; i < count; ++i) {
      const size_t e = data + 6 + size_t(i) * 14;
      ImageHeader h{b.At(e)[0], b.At(e)[1], b.At(e)[2], 0, 0};
      unsigned planes = 0, bits = 0, iconId = 0;
      b.U16(e + 4, planes);
      b.U16(e + 6, bits);
      b.U16(e + 12, iconId);
      h.planes = int(planes);
      h.bits = int(bits);
      const auto image = images.find(iconId);
      if (image != images.end() && image->second.readable)
        best.Offer(h, b.At(image->second.offset), image->second.length);
    }
    if (!best.Found()) continue;
    if (best.size > bytesLeft) break;
    bytesLeft -= best.size;
    out.emplace_back();
    MakeIcon(best.header, best.image, best.size, out.back());
  }
  return !out.empty();
}

}  // namespace

BOOL ReadIconData(const BYTE* data, size_t size, std::vector<AutorunIcon>& out) {
  out.clear();
  if (!data) return FALSE;
  const Bytes b(data, size);
  if (ReadIco(b, out)) return TRUE;
  out.clear();
  if (ReadPe(b, out)) return TRUE;
  out.clear();
  return FALSE;
}

BOOL ReadIconFile(const char* path, std::vector<AutorunIcon>& out) {
  out.clear();
  std::string data;
  if (!path || ReadRegularFile(path, kMaxFileBytes, data) != RegularFileStatus::kOk) return FALSE;
  return ReadIconData(reinterpret_cast<const BYTE*>(data.data()), data.size(), out);
}
